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
