// The sample company the screenshot runs build their pictures on: company
// number 1, "Ferreteria Ejemplo S.L.", folder TOLMO001 of `program`, with the
// given tables created empty and the session and workspace on it.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <initializer_list>

#include "core/session.h"
#include "core/workspace.h"

namespace tolmo::invoicing {

// The company folder, or an empty text when a table could not be created.
// `tables` are created besides EMPRESA, which always is.
QString SampleCompanyYear(core::Session& session, core::Workspace& ws, const QString& program, int year,
                          std::initializer_list<const char*> tables, const QString& tax_id = QString());

}  // namespace tolmo::invoicing

namespace tolmo::screenshots {

// Creates `tables` (regeneration names; "TODOS" for every table) empty in
// `folder`, a company folder of `program`, making the folder when missing.
bool CreateSampleTables(core::Workspace& ws, const QString& program, const QString& folder,
                        std::initializer_list<const char*> tables);

// The registry of `program` with two chained company-years of "Ferreteria
// Ribera SL": 1 = 2023 in TOLMO001, followed by 2 = 2024 in TOLMO002.
bool SampleRegistryOfTwoYears(core::Workspace& ws, const QString& program);

}  // namespace tolmo::screenshots
