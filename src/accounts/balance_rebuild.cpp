#include "accounts/balance_rebuild.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <map>
#include <vector>

#include "core/regeneration.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/window_placing.h"

namespace tolmo::accounts {

namespace {

const QString kCuentas = QStringLiteral("CUENTAS");
// The journal tables are read under aliases of their own, so that a window
// that has them open keeps its order and record.
const QString kJournalAlias[2] = {QStringLiteral("APUNTESSAL"), QStringLiteral("CIERRESAL")};
const QString kJournalTable[2] = {QStringLiteral("APUNTES"), QStringLiteral("CIERRE")};

}  // namespace

RebuildResult RebuildBalances(core::Workspace& workspace, const QString& company_folder,
                              const RebuildProgress& progress) {
  RebuildResult result;
  core::Table* cuentas = workspace.ABRIRDBF(kCuentas, QString(), kCuentas, QStringLiteral("exclusive"),
                                            company_folder, 1);
  if (cuentas == nullptr) return result;

  // Sums per code; each code is sought in the master once, when first met.
  std::map<int64_t, core::Amount> sums;
  for (int n = 0; n < 2; ++n) {
    core::Table* journal = workspace.ABRIRDBF(kJournalTable[n], QString(), kJournalAlias[n],
                                              QStringLiteral("shared"), company_folder);
    if (journal == nullptr) continue;
    const uint32_t total = journal->RecordCount();
    uint32_t visited = 0;
    int shown = -1;
    std::vector<uint32_t> entry_zero;
    for (journal->GoTop(); !journal->eof(); journal->Skip()) {
      ++visited;
      const int percent = total == 0 ? 100 : static_cast<int>(uint64_t{visited} * 100 / total);
      if (progress && percent != shown) {
        shown = percent;
        progress(n + 1, percent);
      }
      const int64_t entry = journal->Integer(QStringLiteral("NASI"));
      if (entry == kClosingEntry) continue;
      if (entry == 0) entry_zero.push_back(journal->recno());
      const int64_t code = journal->Integer(QStringLiteral("CODCTA"));
      if (code == 0) continue;
      auto [it, first_time] = sums.try_emplace(code);
      if (first_time && !cuentas->Seek(code)) {
        if (cuentas->Append()) {
          // The code comes from the journal's own CODCTA, of the same width,
          // and the name is plain ASCII: neither can be refused.
          (void)cuentas->SetNumber(QStringLiteral("CODCTA"), code);
          (void)cuentas->SetText(QStringLiteral("NOMCTA"),
                                 QString::fromLatin1(kRebuildNewAccount) + QString::number(entry));
          ++result.created;
        }
      }
      it->second += journal->Number(QStringLiteral("DEBE")) - journal->Number(QStringLiteral("HABER"));
      ++result.lines;
    }
    if (progress && shown != 100) progress(n + 1, 100);

    if (!entry_zero.empty()) {
      int renumbered = 0;
      if (journal->LockTable()) {
        for (uint32_t recno : entry_zero) {
          journal->GoTo(recno);
          if (journal->SetNumber(QStringLiteral("NASI"), kRenumberedEntry)) ++renumbered;
        }
        // A renumbering that could not be written leaves those lines at 0.
        if (!journal->Commit()) renumbered = 0;
        journal->Unlock();
      }
      result.renumbered += renumbered;
      result.left_at_zero += static_cast<int>(entry_zero.size()) - renumbered;
    }
    workspace.Close(kJournalAlias[n]);
  }

  // Every account gets its sum (0 without lines); records already right need
  // no write. A sum the field cannot hold is refused by the field, which
  // keeps the old figure: the account is reported instead of written wrong.
  for (cuentas->GoTop(); !cuentas->eof(); cuentas->Skip()) {
    const auto it = sums.find(cuentas->Integer(QStringLiteral("CODCTA")));
    const core::Amount sum = it == sums.end() ? core::Amount() : it->second;
    if (cuentas->Number(QStringLiteral("SALDO")) == sum) continue;
    if (!cuentas->SetNumber(QStringLiteral("SALDO"), sum))
      result.too_large.push_back(cuentas->Integer(QStringLiteral("CODCTA")));
  }
  if (!result.too_large.empty()) {
    QStringList codes;
    for (int64_t c : result.too_large) codes << QString::number(c);
    result.message = QStringLiteral("El saldo de las cuentas %1 no cabe en el fichero de cuentas: "
                                    "conservan el saldo que tenian")
                         .arg(codes.join(QStringLiteral(", ")));
  }
  if (!cuentas->Commit()) {
    result.message = QStringLiteral("No se pudieron grabar los saldos de las cuentas: %1").arg(cuentas->last_error());
    workspace.Close(kCuentas);
    return result;
  }
  workspace.Close(kCuentas);
  result.done = true;
  return result;
}

// --- Window ------------------------------------------------------------------

WinCueSal1::WinCueSal1(core::Workspace& workspace, const QString& company_folder, QWidget* parent)
    : QDialog(parent), workspace_(workspace), company_folder_(company_folder) {
  setObjectName(QStringLiteral("W_CueSal1"));
  setWindowTitle(QStringLiteral("Actualizando ficheros"));
  setModal(true);
  setFixedSize(kWidth, kHeight);
  // No closing box: the rebuild runs to the end.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  const QString captions[2] = {QStringLiteral("Apuntes"), QStringLiteral("Cierre")};
  const QString labels[2] = {QStringLiteral("L_Apuntes"), QStringLiteral("L_Cierre")};
  const QString names[2] = {QStringLiteral("P_Progres1"), QStringLiteral("P_Progres2")};
  for (int n = 0; n < 2; ++n) {
    auto* label = new QLabel(captions[n], this);
    label->setObjectName(labels[n]);
    label->setGeometry(15, 20 + n * 35, 70, 20);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(names[n]);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setGeometry(90, 20 + n * 35, 290, 20);
    bars_[n] = bar;
  }
}

void WinCueSal1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  QTimer::singleShot(0, this, [this] { Run(); });
}

void WinCueSal1::Run() {
  result_ = RebuildBalances(workspace_, company_folder_, [this](int table, int percent) {
    bars_[table == 1 ? 0 : 1]->setValue(percent);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  accept();
}

RebuildResult CUESAL(core::Workspace& workspace, const QString& company_folder, QWidget* parent) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    return RebuildBalances(workspace, company_folder);
  WinCueSal1 window(workspace, company_folder, parent);
  if (parent != nullptr) ui::VENTANACENTRAR(&window, parent);
  window.exec();
  return window.result();
}

core::BalanceRebuild BalanceRebuildFor(core::Workspace& workspace) {
  return [&workspace](const QString& company_folder) {
    const RebuildResult r = CUESAL(workspace, company_folder, ui::Dialogs().main_window());
    if (!r.message.isEmpty()) ui::MsgExclamation(r.message);
  };
}

}  // namespace tolmo::accounts
