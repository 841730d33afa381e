#include "screenshots/result_screenshots.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

#include "reports/reports_test_support.h"
#include "support/test_support.h"

namespace tolmo::statements {
namespace {

TEST(ResultScreenshots, DialogsSummaryAndChartInEachType) {
  reports::test::TestDialogs dialogs;
  tolmo::test::TempFolder out;
  const QString folder = QString::fromStdString(out.path().string());
  QStringList saved;
  ASSERT_TRUE(SaveResultScreenshots(folder, &saved));
  QStringList names;
  for (const QString& f : saved) {
    names << QFileInfo(f).completeBaseName();
    EXPECT_GT(QImage(f).width(), 300) << f.toStdString();
  }
  EXPECT_EQ(names, (QStringList{"BALSIT", "BALPYG", "W_ResVenta", "GraphTest_Barras", "GraphTest_Lineas",
                                "GraphTest_Puntos"}));
}

}  // namespace
}  // namespace tolmo::statements
