#include "core/company_folder.h"

#include <QDir>

#include "core/session.h"
#include "core/workspace.h"

namespace tolmo::core {

void UseCompanyFolder(Session& session, Workspace& workspace, const QString& folder) {
  session.RUTAEMPRESA = folder;
  session.RUTAEMP = folder;
  workspace.SetCompanyFolder(folder);
  workspace.SetDefaultFolder(folder);
  // A folder that is not there leaves the current folder as it was; the
  // opens that follow name their folder and say what they miss.
  QDir::setCurrent(folder);
}

CompanyFolderScope::CompanyFolderScope(Session& session, Workspace& workspace, const QString& folder)
    : session_(session),
      workspace_(workspace),
      company_(session.RUTAEMPRESA),
      emp_(session.RUTAEMP),
      current_(QDir::currentPath()),
      ws_company_(workspace.company_folder()),
      ws_default_(workspace.default_folder()) {
  UseCompanyFolder(session, workspace, folder);
}

CompanyFolderScope::~CompanyFolderScope() {
  session_.RUTAEMPRESA = company_;
  session_.RUTAEMP = emp_;
  workspace_.SetCompanyFolder(ws_company_);
  workspace_.SetDefaultFolder(ws_default_);
  QDir::setCurrent(current_);
}

}  // namespace tolmo::core
