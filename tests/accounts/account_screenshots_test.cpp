#include "screenshots/account_screenshots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "support/qt_print.h"
#include "support/test_support.h"
#include "ui/ui_test_app.h"

namespace tolmo::accounts {
namespace {

TEST(AccountScreenshots, EachWindowIsSavedAtItsSize) {
  tolmo::test::UiApp();
  tolmo::test::TempFolder dir;
  // TOLMO_SHOTS keeps the pictures somewhere to look at.
  const QString folder = qEnvironmentVariableIsSet("TOLMO_SHOTS") ? qEnvironmentVariable("TOLMO_SHOTS")
                                                                   : QString::fromStdString(dir.path().string());
  QStringList saved;
  ASSERT_TRUE(SaveAccountScreenshots(folder, &saved));
  ASSERT_EQ(saved.size(), 3);
  const std::pair<const char*, QSize> expected[] = {
      {"WinCueDat1.png", QSize(800, 600)}, {"WinBRcue1.png", QSize(500, 460)}, {"W_CueSal1.png", QSize(400, 100)}};
  for (const auto& [name, size] : expected) {
    const QImage image(QDir(folder).filePath(name));
    EXPECT_FALSE(image.isNull()) << name;
    EXPECT_EQ(image.size() / image.devicePixelRatio(), size) << name;
  }
}

}  // namespace
}  // namespace tolmo::accounts
