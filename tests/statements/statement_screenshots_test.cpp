#include "screenshots/statement_screenshots.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

#include "reports/reports_test_support.h"
#include "support/test_support.h"

namespace tolmo::statements {
namespace {

TEST(StatementScreenshots, EveryWindowIsSavedWithTheSampleCompany) {
  reports::test::TestDialogs dialogs;
  tolmo::test::TempFolder out;
  const QString folder = QString::fromStdString(out.path().string());
  QStringList saved;
  ASSERT_TRUE(SaveStatementScreenshots(folder, &saved));
  QStringList names;
  for (const QString& f : saved) {
    names << QFileInfo(f).completeBaseName();
    const QImage picture(f);
    EXPECT_GT(picture.width(), 300) << f.toStdString();
  }
  EXPECT_EQ(names, (QStringList{"WinBRext1", "WinBRext1b", "W_Imp1_mayor", "BALSYS2", "BALSYS1", "BALMAY2"}));
}

}  // namespace
}  // namespace tolmo::statements
