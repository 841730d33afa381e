// The company folder is kept in five places: the session's RUTAEMPRESA and
// RUTAEMP, the workspace's company and default folders, and the process's
// current folder. A change of company goes through here so that none of them
// is left pointing at the previous one.
#pragma once

#include <QString>

namespace tolmo::core {

struct Session;
class Workspace;

// Makes `folder` the company folder in every place.
void UseCompanyFolder(Session& session, Workspace& workspace, const QString& folder);

// Makes `folder` the company folder for the time being, and puts back what
// every place held when the scope ends.
class CompanyFolderScope {
 public:
  CompanyFolderScope(Session& session, Workspace& workspace, const QString& folder);
  ~CompanyFolderScope();
  CompanyFolderScope(const CompanyFolderScope&) = delete;
  CompanyFolderScope& operator=(const CompanyFolderScope&) = delete;

 private:
  Session& session_;
  Workspace& workspace_;
  QString company_, emp_, current_, ws_company_, ws_default_;
};

}  // namespace tolmo::core
