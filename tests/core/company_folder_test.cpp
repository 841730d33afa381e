#include "core/company_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/session.h"
#include "core/workspace.h"
#include "support/qt_print.h"
#include "support/test_support.h"

namespace tolmo::core {
namespace {

// Every place the company folder is kept, as they stand.
struct Places {
  QString rutaempresa, rutaemp, ws_company, ws_default, current;
};

Places Read(const Session& s, const Workspace& ws) {
  return {s.RUTAEMPRESA, s.RUTAEMP, ws.company_folder(), ws.default_folder(),
          QFileInfo(QDir::currentPath()).canonicalFilePath()};
}

QString Canonical(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }

class CompanyFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = QString::fromStdString(dir.path().string());
    for (const char* name : {"TOLMO001", "TOLMO002", "Empresa con espacios", "Año 2024", "previa"})
      ASSERT_TRUE(QDir(root).mkpath(QString::fromUtf8(name)));
    cwd = QDir::currentPath();
  }
  void TearDown() override { QDir::setCurrent(cwd); }
  QString In(const char* name) const { return QDir(root).filePath(QString::fromUtf8(name)); }

  test::TempFolder dir;
  QString root, cwd;
};

TEST_F(CompanyFolderTest, EveryPlaceHoldsTheFolderAndTheScopePutsEachBack) {
  for (const char* name : {"TOLMO001", "TOLMO002", "Empresa con espacios", "Año 2024"}) {
    SCOPED_TRACE(name);
    const QString folder = QDir::toNativeSeparators(In(name));
    Session session;
    Workspace ws;
    // Places that disagree beforehand, as a program that set them by hand left them.
    session.RUTAEMPRESA = In("previa");
    session.RUTAEMP = In("TOLMO002");
    ws.SetCompanyFolder(root);
    ws.SetDefaultFolder(QString());
    ASSERT_TRUE(QDir::setCurrent(In("previa")));
    const Places before = Read(session, ws);
    {
      CompanyFolderScope scope(session, ws, folder);
      const Places inside = Read(session, ws);
      EXPECT_EQ(inside.rutaempresa, folder);
      EXPECT_EQ(inside.rutaemp, folder);
      EXPECT_EQ(inside.ws_company, folder);
      EXPECT_EQ(inside.ws_default, folder);
      EXPECT_EQ(inside.current, Canonical(folder));
    }
    const Places after = Read(session, ws);
    EXPECT_EQ(after.rutaempresa, before.rutaempresa);
    EXPECT_EQ(after.rutaemp, before.rutaemp);
    EXPECT_EQ(after.ws_company, before.ws_company);
    EXPECT_EQ(after.ws_default, before.ws_default);
    EXPECT_EQ(after.current, before.current);

    UseCompanyFolder(session, ws, folder);
    const Places used = Read(session, ws);
    EXPECT_EQ(used.rutaempresa, folder);
    EXPECT_EQ(used.rutaemp, folder);
    EXPECT_EQ(used.ws_company, folder);
    EXPECT_EQ(used.ws_default, folder);
    EXPECT_EQ(used.current, Canonical(folder));
  }
}

}  // namespace
}  // namespace tolmo::core
