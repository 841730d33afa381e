#include <gtest/gtest.h>

#include <QImage>

#include "reports/screenshots.h"
#include "support/test_support.h"

namespace tolmo::reports {
namespace {

TEST(ScreenshotsTest, PanelAndPreviewsArePictured) {
  tolmo::test::TempFolder dir;
  const QString panel = QString::fromStdString(dir.file("panel.png"));
  const QString preview = QString::fromStdString(dir.file("preview.png"));
  const QString text = QString::fromStdString(dir.file("text.png"));
  ASSERT_TRUE(SavePrintOptionsScreenshot(panel, {QStringLiteral("Oficina"), QStringLiteral("Almacen")}));
  ASSERT_TRUE(SavePrintPreviewScreenshot(preview));
  ASSERT_TRUE(SaveTextPreviewScreenshot(text));
  EXPECT_EQ(QImage(panel).size(), QSize(400, 160));
  EXPECT_EQ(QImage(preview).size(), QSize(700, 860));
  EXPECT_FALSE(QImage(text).isNull());
}

}  // namespace
}  // namespace tolmo::reports
