#include "screenshots/account_screenshots.h"

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

#include "accounts/account_picker.h"
#include "accounts/account_window.h"
#include "accounts/balance_rebuild.h"
#include "core/company_folder.h"
#include "core/record_fill.h"
#include "core/session.h"
#include "core/workspace.h"
#include "screenshots/report_screenshots.h"
#include "screenshots/sample_company.h"

namespace tolmo::accounts {

namespace {

struct SampleAccount {
  int64_t code;
  const char* name;
  const char* balance;
};

constexpr SampleAccount kSample[] = {
    {10000000, "CAPITAL SOCIAL", "-60000"},
    {40000001, "SUMINISTROS GARCIA SL", "-1520.40"},
    {40000002, "PAPELERIA LOPEZ", "-89.90"},
    {43000001, "TALLERES GARCIA SL", "12345.67"},
    {43000002, "GARAJE NORTE SA", "860"},
    {43000003, "CONSTRUCCIONES PEÑA", "0"},
    {47200021, "IVA SOPORTADO 21%", "2310.55"},
    {47700021, "IVA REPERCUTIDO 21%", "-4108.20"},
    {57000000, "CAJA", "315.20"},
    {57200001, "BANCO DE LA PLAZA c/c", "48210.03"},
    {60000000, "COMPRAS DE MERCADERIAS", "31200"},
    {70000000, "VENTAS DE MERCADERIAS", "-72400.50"},
};

}  // namespace

bool SaveAccountScreenshots(const QString& folder, QStringList* saved) {
  if (!QDir().mkpath(folder)) return false;
  QTemporaryDir scratch;
  if (!scratch.isValid()) return false;
  const QString program = scratch.path();
  const QString company = QDir(program).filePath(QStringLiteral("TOLMO001"));

  core::Workspace ws;
  if (!screenshots::CreateSampleTables(ws, program, company, {"TODOS"})) return false;
  ws.SetCompanyFolder(company);
  if (core::Table* t = ws.ABRIRDBF(QStringLiteral("CUENTAS"))) {
    for (const SampleAccount& a : kSample) {
      if (!t->Append()) return false;
      if (!core::RecordFill(*t)
               .Number(QStringLiteral("CODCTA"), a.code)
               .Text(QStringLiteral("NOMCTA"), QString::fromUtf8(a.name))
               .Number(QStringLiteral("SALDO"), *core::Amount::Parse(a.balance))
               .Number(QStringLiteral("REGIMEN"), a.code == 40000001 ? 0 : -1)
               .ok())
        return false;
      if (a.code == 43000001) {
        if (!core::RecordFill(*t)
                 .Text(QStringLiteral("DIRCTA"), QStringLiteral("C/ Mayor, 12"))
                 .Text(QStringLiteral("CODPOS"), QStringLiteral("46100"))
                 .Text(QStringLiteral("POBCTA"), QStringLiteral("BURJASSOT"))
                 .Text(QStringLiteral("PROCTA"), QStringLiteral("VALENCIA"))
                 .Text(QStringLiteral("PAIS"), QString::fromUtf8("ESPAÑA"))
                 .Text(QStringLiteral("CIF"), QStringLiteral("B12345678"))
                 .Text(QStringLiteral("TEL1"), QStringLiteral("961 234 567"))
                 .Text(QStringLiteral("FAX1"), QStringLiteral("961 234 568"))
                 .Text(QStringLiteral("BANCTA"), QStringLiteral("2100-0001-00-0123456789"))
                 .ok())
          return false;
      }
      if (!t->Commit()) return false;
      t->Unlock();
    }
  }
  ws.CLOSETABLES();

  core::Session session;
  session.RUTAPROGRAMA = program;
  core::CompanyFolderScope company_folder(session, ws, company);
  session.NUMEMP = 1;
  session.DMA1 = QDate(2010, 1, 1);
  session.DMA2 = QDate(2010, 12, 31);

  bool ok = true;
  auto save = [&](QWidget& widget, const QString& name) {
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool written = reports::SaveWidgetPng(widget, file);
    if (written && saved != nullptr) saved->append(file);
    ok = ok && written;
  };

  {
    WinCueDat1 window(session);
    window.New();
    if (auto* code = window.findChild<QLineEdit*>(QStringLiteral("T_CodCta"))) code->setText(QStringLiteral("430.1"));
    window.CodeLeft();
    window.Cancel();
    save(window, QStringLiteral("WinCueDat1"));
  }
  {
    core::Workspace picker_ws;
    core::Table* cuentas = picker_ws.ABRIRDBF(QStringLiteral("CUENTAS"), QString(), QString(),
                                              QStringLiteral("shared"), company, 2);
    if (cuentas != nullptr) {
      WinBRcue1 picker(cuentas, WinBRcue1::Source::kAccounts, QStringLiteral("Subcuentas"),
                       WinBRcue1::kPickerHeight);
      picker.search_box()->setText(QStringLiteral("gar"));
      save(picker, QStringLiteral("WinBRcue1"));
    } else {
      ok = false;
    }
  }
  {
    WinCueSal1 window(ws, company);
    const QList<QProgressBar*> bars = window.findChildren<QProgressBar*>();
    for (QProgressBar* bar : bars) bar->setValue(bar->objectName() == QLatin1String("P_Progres1") ? 100 : 40);
    save(window, QStringLiteral("W_CueSal1"));
  }
  return ok;
}

}  // namespace tolmo::accounts
