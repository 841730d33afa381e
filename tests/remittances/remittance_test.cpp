#include "remittances/remittance.h"

#include "remittance_fixture.h"

namespace tolmo::remittances::testing {
namespace {

using RemittanceReadTest = RemittanceFixture;

TEST(RemittanceKinds, ShortNamesAndOptionTexts) {
  const struct {
    int kind;
    const char* name;
  } cases[] = {{1, "REC"}, {2, "LET"}, {3, "TAL"}, {4, "PAG"}, {5, "CHE"}, {6, "TRF"}, {0, "***"}, {7, "***"}};
  for (const auto& c : cases) EXPECT_EQ(REM_NOM1(c.kind), QString(c.name)) << c.kind;
  EXPECT_EQ(REM_NOM3().size(), 6);
  EXPECT_EQ(REM_NOM3().at(5), QString("Transferencias"));
  EXPECT_EQ(RemittanceName(15, 1), QString("15-REC"));
  EXPECT_TRUE(IsCollectionKind(4));
  EXPECT_TRUE(IsPaymentKind(5));
  EXPECT_FALSE(IsCollectionKind(5));
}

TEST_F(RemittanceReadTest, LinesInIndexOrderAndSummariesNewestFirst) {
  AddLine(2, Line(2, 1, 1, D(3, 3, 2026), "7-A", 43000002, "CLIENTE DOS", "10", D(1, 4, 2026)));
  AddLine(2, Line(1, 2, 1, D(5, 3, 2026), "8-A", 43000001, "CLIENTE UNO", "100.5", D(1, 4, 2026)));
  AddLine(2, Line(1, 1, 1, D(1, 3, 2026), "1-A", 43000001, "CLIENTE UNO", "20", D(1, 4, 2026)));
  AddLine(2, Line(1, 2, 2, D(5, 3, 2026), "9-A", 43000002, "CLIENTE DOS", "49.5", D(2, 4, 2026)));

  const auto lines = ReadRemittance(ws, 1, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].reference.trimmed(), QString("8-A"));
  EXPECT_EQ(lines[1].line, 2);
  EXPECT_TRUE(ReadRemittance(ws, 3, 1).empty());

  const auto rows = ReadSummaries(ws);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, QString("2-REC"));
  EXPECT_EQ(rows[0].total, A("150"));
  EXPECT_EQ(rows[0].documents, 2);
  EXPECT_EQ(rows[1].name, QString("1-LET"));
  EXPECT_EQ(rows[2].name, QString("1-REC"));
}

}  // namespace
}  // namespace tolmo::remittances::testing
