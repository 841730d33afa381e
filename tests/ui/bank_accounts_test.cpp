#include "ui/bank_accounts.h"

#include <gtest/gtest.h>

namespace tolmo::ui {
namespace {

TEST(CtaBanTolmo, Forms) {
  const QString spaced = QStringLiteral("2100 0001 01 0123456789");
  EXPECT_EQ(CTA_BAN_TOLMO(spaced, 24), QStringLiteral("2100-0001-01-0123456789"));
  EXPECT_EQ(CTA_BAN_TOLMO(spaced, 30), QStringLiteral(" 2100-0001 -01-0123456789     "));
  EXPECT_EQ(CTA_BAN_TOLMO(spaced, 20), QStringLiteral("21000001010123456789"));
  EXPECT_EQ(CTA_BAN_TOLMO(spaced), QStringLiteral("21000001010123456789"));
  EXPECT_EQ(CTA_BAN_TOLMO(spaced, 1), CTA_BAN_TOLMO(spaced, 20));
  EXPECT_EQ(CTA_BAN_TOLMO(spaced, 2), CTA_BAN_TOLMO(spaced, 24));
  EXPECT_EQ(CTA_BAN_TOLMO(spaced, 3), CTA_BAN_TOLMO(spaced, 30));
  EXPECT_EQ(CTA_BAN_TOLMO(spaced, 22), QStringLiteral("21000001010123456789  "));
  EXPECT_EQ(CTA_BAN_TOLMO(spaced, 8), QStringLiteral("21000001"));
}

}  // namespace
}  // namespace tolmo::ui
