#include "screenshots/sample_company.h"

#include <QDir>

#include "core/record_fill.h"
#include "core/regeneration.h"

namespace tolmo::invoicing {

QString SampleCompanyYear(core::Session& session, core::Workspace& ws, const QString& program, int year,
                          std::initializer_list<const char*> tables, const QString& tax_id) {
  const QString name = QStringLiteral("Ferreteria Ejemplo S.L.");
  const QString folder_name = QStringLiteral("TOLMO001");
  const QString company = QDir(program).filePath(folder_name);
  if (!screenshots::CreateSampleTables(ws, program, company, {"EMPRESA"}) ||
      !screenshots::CreateSampleTables(ws, program, company, tables))
    return {};
  if (core::Table* e = ws.ABRIRDBF(QStringLiteral("EMPRESA"), QString(), QStringLiteral("EMPRESA"),
                                   QStringLiteral("shared"), program);
      e && e->Append()) {
    (void)(e->SetNumber(QStringLiteral("NEMP"), 1) && e->SetText(QStringLiteral("EMP"), name) &&
           (tax_id.isEmpty() || e->SetText(QStringLiteral("CIF"), tax_id)) &&
           e->SetNumber(QStringLiteral("EJERCICIO"), year) && e->SetText(QStringLiteral("RUTA"), folder_name) &&
           e->Commit());
    e->Unlock();
  }
  ws.CLOSETABLES();
  session.SetProgramFolder(program, QDir(program).filePath(QStringLiteral("quelvora.ini")));
  core::CompanyYear company_year;
  company_year.number = 1;
  company_year.name = name;
  company_year.year = year;
  company_year.folder = folder_name;
  session.SelectCompany(company_year);
  // The session has the folder from SelectCompany; the workspace takes it
  // too. The process's current folder stays: this folder is a temporary one
  // that goes when the caller is done with it.
  ws.SetCompanyFolder(session.RUTAEMPRESA);
  ws.SetDefaultFolder(session.RUTAEMPRESA);
  return company;
}

}  // namespace tolmo::invoicing

namespace tolmo::screenshots {

bool CreateSampleTables(core::Workspace& ws, const QString& program, const QString& folder,
                        std::initializer_list<const char*> tables) {
  QDir().mkpath(folder);
  core::RegenerationContext c;
  c.workspace = &ws;
  c.program_folder = program;
  c.company_folder = folder;
  for (const char* t : tables)
    if (!core::W_REGFICCONTA(QString::fromLatin1(t), c)) return false;
  return true;
}

bool SampleRegistryOfTwoYears(core::Workspace& ws, const QString& program) {
  if (!CreateSampleTables(ws, program, QDir(program).filePath(QStringLiteral("TOLMO001")), {"EMPRESA"})) return false;
  if (core::Table* e =
          ws.ABRIRDBF(QStringLiteral("EMPRESA"), QString(), QString(), QStringLiteral("EXCLUSIVE"), program)) {
    const struct { int nemp, year, previous, next; } years[] = {{1, 2023, 0, 2}, {2, 2024, 1, 0}};
    for (const auto& y : years) {
      if (!e->Append()) return false;
      if (!core::RecordFill(*e)
               .Number(QStringLiteral("NEMP"), y.nemp)
               .Text(QStringLiteral("EMP"), QStringLiteral("Ferreteria Ribera SL"))
               .Number(QStringLiteral("EJERCICIO"), y.year)
               .Number(QStringLiteral("NEMPANT"), y.previous)
               .Number(QStringLiteral("NEMPSIG"), y.next)
               .Text(QStringLiteral("RUTA"), QStringLiteral("TOLMO%1").arg(y.nemp, 3, 10, QLatin1Char('0')))
               .ok())
        return false;
      if (!e->Commit()) return false;
    }
  }
  ws.CLOSETABLES();
  return true;
}

}  // namespace tolmo::screenshots
