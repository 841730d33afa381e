// The postal-code table CODPOS opened through the workspace: the table behind
// CODPOSTAL, CP_POB, CP_PROV and CP_GRABAR. It lives in the program folder
// or, failing that, in the sister warehouse program's folder beside it.
//
// The object keeps no table pointer: the workspace may close every table at
// any time (a window's release, a regeneration), so each call finds the table
// under its alias again and reopens it when needed. User-interface thread
// only.
#pragma once

#include <QString>
#include <memory>

#include "core/workspace.h"
#include "ui/postal_codes.h"

namespace tolmo::ui {

class CodposTable : public PostalCodeTable {
 public:
  // The table of the first of PostalCodeFolders(program_folder) that holds
  // CODPOS.DBF (any case); null when neither does.
  static std::unique_ptr<CodposTable> Open(core::Workspace& workspace, const QString& program_folder);

  std::optional<QString> Find(const QString& code) override;
  bool Append(const QString& code, const QString& name) override;

  const QString& folder() const { return folder_; }

 private:
  CodposTable(core::Workspace& workspace, QString folder, bool indexed);
  // The open table under its alias, reopened when it was closed; null when
  // it cannot be opened.
  core::Table* Table();

  core::Workspace& workspace_;
  QString folder_;
  bool indexed_;
};

}  // namespace tolmo::ui
