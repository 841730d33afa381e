#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "screenshots/report_screenshots.h"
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

  // The documentation's pictures, when asked for.
  const QString out = qEnvironmentVariable("TOLMO_SCREENSHOTS");
  if (!out.isEmpty()) {
    QDir().mkpath(out);
    EXPECT_TRUE(SavePrintOptionsScreenshot(QDir(out).filePath(QStringLiteral("print_options.png")),
                                           {QStringLiteral("Oficina"), QStringLiteral("Almacen")}));
    EXPECT_TRUE(SavePrintPreviewScreenshot(QDir(out).filePath(QStringLiteral("print_preview.png"))));
    EXPECT_TRUE(SaveTextPreviewScreenshot(QDir(out).filePath(QStringLiteral("text_preview.png"))));
  }
}

}  // namespace
}  // namespace tolmo::reports
