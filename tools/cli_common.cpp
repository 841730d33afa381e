#include "cli_common.h"

#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <memory>

namespace tolmo::cli {

void Out(const QString& text) {
  std::fputs(text.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Err(const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stderr);
  std::fputc('\n', stderr);
}

void RetryBriefly(core::Workspace& workspace) {
  struct Conflict {
    QElapsedTimer since_first, since_last;
  };
  auto conflict = std::make_shared<Conflict>();
  workspace.SetRetryQuestion([conflict](const QString&, const QString&) {
    // A question more than a second after the last one is a new conflict.
    if (!conflict->since_last.isValid() || conflict->since_last.elapsed() > 1000) conflict->since_first.start();
    conflict->since_last.start();
    if (conflict->since_first.elapsed() > 10000) return false;
    QThread::msleep(50);
    return true;
  });
}

QString TotalsLine(const std::vector<journal::PeriodTotalsRow>& rows) {
  core::Amount brought, debit, credit;
  for (const journal::PeriodTotalsRow& r : rows) {
    brought += r.brought_forward;
    debit += r.debit;
    credit += r.credit;
  }
  auto text = [](const core::Amount& a) { return QString::fromStdString(a.ToString(2)); };
  return QStringList{QStringLiteral("Total"), QString(), text(brought), text(debit), text(credit),
                     text(brought + debit - credit)}
      .join(QLatin1Char(','));
}

}  // namespace tolmo::cli
