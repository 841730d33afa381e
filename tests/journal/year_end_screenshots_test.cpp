#include "screenshots/year_end_screenshots.h"

#include <gtest/gtest.h>

#include <QImage>

#include "year_end_fixture.h"

namespace tolmo::journal {
namespace {

class YearEndScreenshotsTest : public year_end::YearEndFixture {};

TEST_F(YearEndScreenshotsTest, SavesTheThreeWindowsWithoutTouchingTheBooks) {
  Account(57000000, "Caja");
  Account(70000000, "Ventas");
  Post(QDate(2024, 3, 1), {{57000000, "800", "0"}, {70000000, "0", "800"}});
  const QString folder = QDir(program).filePath("capturas");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QStringList written = SaveYearEndScreenshots(session, ws, folder);
  ASSERT_EQ(written.size(), 3);
  for (const QString& f : written) EXPECT_FALSE(QImage(f).isNull()) << f.toStdString();
  EXPECT_TRUE(Lines("CIERRE").empty());
  EXPECT_FALSE(QDir(program).exists("TOLMO002"));
}

}  // namespace
}  // namespace tolmo::journal
