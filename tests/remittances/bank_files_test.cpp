#include "remittances/bank_files.h"

#include <gtest/gtest.h>

#include "bank_file_fixture.h"

namespace tolmo::remittances::testing {
namespace {

using BankFiles = BankFileFixture;

QList<QByteArray> Records(const QByteArray& file) {
  QList<QByteArray> r = file.split('\n');
  EXPECT_TRUE(r.last().isEmpty()) << "the last record ends in CR LF";
  r.removeLast();
  for (QByteArray& line : r) {
    EXPECT_TRUE(line.endsWith('\r'));
    line.chop(1);
  }
  return r;
}

// The records as strings, for a readable difference.
std::vector<std::string> Lines(const QByteArray& file) {
  std::vector<std::string> out;
  for (const QByteArray& r : file.split('\n')) out.push_back(r.toStdString());
  return out;
}

// Positions as the layouts give them: from 1, inclusive.
QByteArray At(const QByteArray& record, int from, int to) { return record.mid(from - 1, to - from + 1); }

TEST_F(BankFiles, EachStandardMatchesTheHandBuiltFile) {
  const struct {
    BankFileFormat format;
    int kind, number;
    const char* expected;
  } cases[] = {
      {BankFileFormat::kN19, 1, 15, "remittances/rem15_n19.txt"},
      {BankFileFormat::kN32, 1, 15, "remittances/rem15_n32.txt"},
      {BankFileFormat::kN58, 1, 15, "remittances/rem15_n58.txt"},
      {BankFileFormat::kN34, 6, 3, "remittances/rem3_n34.txt"},
  };
  for (const auto& c : cases) {
    const BankFileOutcome out = Write(Req(c.kind, c.number, c.format));
    ASSERT_TRUE(out.ok) << out.message.toStdString();
    const QByteArray expected = ReadAll(TestData(QString::fromLatin1(c.expected)));
    ASSERT_FALSE(expected.isEmpty()) << c.expected;
    EXPECT_EQ(Lines(ReadAll(QDir(program).filePath(BankFileName(c.format)))), Lines(expected)) << c.expected;
  }
}

TEST_F(BankFiles, WorkTableHoldsTheRemittanceInTheChosenOrder) {
  const struct {
    BankFileOrder order;
    std::vector<int64_t> accounts;
  } cases[] = {
      {BankFileOrder::kCode, {43000001, 43000002}},
      {BankFileOrder::kCustomer, {43000001, 43000002}},  // CLIENTE before MUÑOZ
      {BankFileOrder::kInvoice, {43000002, 43000001}},   // "1234567-B" before "A-1001"
      {BankFileOrder::kDue, {43000002, 43000001}},       // 15-03 before 31-03
  };
  for (const auto& c : cases) {
    auto d = Load(1, 15, c.order);
    ASSERT_TRUE(d);
    std::vector<int64_t> got;
    for (const BankFileLine& l : d->lines) got.push_back(l.line.account);
    EXPECT_EQ(got, c.accounts) << static_cast<int>(c.order);
  }
  // The work table is the run's own: nothing is left in the company folder.
  EXPECT_FALSE(QFile::exists(QDir(Folder(2)).filePath("FIN.DBF")));
}

TEST_F(BankFiles, ChargeDateIsTheFirstLineInFileOrder) {
  auto d = Load(1, 15, BankFileOrder::kDue);
  ASSERT_TRUE(d);
  const QList<QByteArray> r = Records(REMIN19(*d));
  EXPECT_EQ(At(r[1], 23, 28), "150326");  // the earliest due date
}

TEST_F(BankFiles, LineWithoutAccountOrChartRecord) {
  RemittanceLine l = Line(2, 16, 1, D(10, 3, 2026), "X3", 43000009, "SIN FICHA", "10", D(20, 3, 2026));
  AddLine(2, l);
  auto d = Load(2, 16);
  ASSERT_TRUE(d);
  const QList<QByteArray> n19 = Records(REMIN19(*d));
  ASSERT_EQ(n19.size(), 5);  // 51, 53, 56, 58, 59
  EXPECT_EQ(At(n19[2], 69, 88), "00000000**0000000000");
  EXPECT_EQ(At(n19[2], 115, 154), QByteArray("Factura nº X3").replace("º", "\xBA").leftJustified(40));
  EXPECT_EQ(At(n19[3], 105, 124), "00000000010000000003");
  EXPECT_EQ(At(n19[4], 105, 124), "00000000010000000005");
  const QList<QByteArray> n32 = Records(REMIN32(*d));
  EXPECT_EQ(At(n32[4], 24, 91), QByteArray(34, ' ') + "00000" + QByteArray(20, ' ') + "00" + "0000000");
  for (const QByteArray& rec : n32) EXPECT_EQ(rec.size(), 150);
}

TEST_F(BankFiles, AtMostFiveOptionalRecordsOfThreeConceptLines) {
  AddLine(2, Line(1, 17, 1, D(10, 3, 2026), "A-7", 43000001, "CLIENTE UNO", "5", D(20, 3, 2026)));
  for (int i = 1; i <= 20; ++i) AddConcept(1, 17, 1, QStringLiteral("Linea %1").arg(i).toUtf8().constData());
  auto d = Load(1, 17);
  ASSERT_TRUE(d);
  const QList<QByteArray> r = Records(REMIN19(*d));
  ASSERT_EQ(r.size(), 10);  // 51, 53, 56-80, 56-81 ... 56-85, 58, 59
  EXPECT_EQ(At(r[2], 115, 154), QByteArray("Linea 1").leftJustified(40));
  EXPECT_EQ(At(r[3], 1, 4), "5681");
  EXPECT_EQ(At(r[3], 29, 68), QByteArray("Linea 2").leftJustified(40));
  EXPECT_EQ(At(r[7], 1, 4), "5685");
  EXPECT_EQ(At(r[7], 109, 148), QByteArray("Linea 16").leftJustified(40));
  EXPECT_EQ(At(r[8], 105, 124), "00000000010000000008");  // 1 + 5 + 2
  EXPECT_EQ(At(r[9], 105, 124), "00000000010000000010");  // 1 + 5 + 4
}

TEST_F(BankFiles, ChequesAndTransferKinds) {
  RemittanceLine l = Line(5, 4, 1, D(10, 3, 2026), "T-1", 40000099, "SIN FICHA", "-12.5", D(20, 3, 2026));
  AddLine(2, l);
  auto d = Load(5, 4);
  ASSERT_TRUE(d);
  const QList<QByteArray> r = Records(REMIN34(*d));
  ASSERT_EQ(r.size(), 10);  // 4 + 1 + 3 + 1 + 1
  for (int i = 5; i < 8; ++i) {
    EXPECT_EQ(At(r[i], 3, 4), "57");
    EXPECT_EQ(At(r[i], 17, 28), "000000000001");  // no chart record
  }
  EXPECT_EQ(At(r[5], 32, 43), "0000000-1250");  // a minus sign right before the digits
  EXPECT_EQ(At(r[5], 65, 65), "1");             // "Nomina", the default transfer type
  EXPECT_EQ(At(r[9], 44, 61), "000000010000000010");
}

TEST_F(BankFiles, SuffixFromTheBankSubaccount) {
  EXPECT_EQ(BankSuffix(57200001), QStringLiteral("001"));
  EXPECT_EQ(BankSuffix(57201234), QStringLiteral("123"));
  EXPECT_EQ(BankSuffix(57200120), QStringLiteral("120"));
}

TEST_F(BankFiles, RemittanceWithoutLinesIsRefused) {
  QString error;
  EXPECT_FALSE(LoadBankFileData(ws, Source(), 1, 99, BankFileOrder::kCode, &error));
  EXPECT_TRUE(error.contains("99-REC")) << error.toStdString();
}

}  // namespace
}  // namespace tolmo::remittances::testing
