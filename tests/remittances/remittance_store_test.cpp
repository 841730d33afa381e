#include "remittances/remittance_store.h"

#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "remedit_fixture.h"

namespace tolmo::remittances::testing {
namespace {

using StoreTest = RemEditFixture;

RemittanceHeader Header(int kind, int number) {
  RemittanceHeader h;
  h.kind = kind;
  h.number = number;
  h.date = D(2, 3, 2026);
  return h;
}

TEST_F(StoreTest, NewRemittancesTakeTheNextNumberOfTheirKind) {
  RemittanceSaveResult r = SaveRemittance(ws, Header(1, 0), Lines(1, 0, {1}), {});
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(r.number, 1);
  for (int n = 2; n <= 7; ++n) AddLine(2, Line(1, n, 1, D(1, 3, 2026), "x", 43000001, "C", "1", D(1, 3, 2026)));
  for (int n = 1; n <= 3; ++n) AddLine(2, Line(2, n, 1, D(1, 3, 2026), "x", 43000001, "C", "1", D(1, 3, 2026)));
  AddLine(2, Line(3, 40, 1, D(1, 3, 2026), "x", 43000001, "C", "1", D(1, 3, 2026)));
  r = SaveRemittance(ws, Header(1, 0), Lines(1, 0, {1, 2}), {});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.number, 8);
  EXPECT_EQ(r.written, 2);
  EXPECT_EQ(LineNumbers(1, 8), (std::vector<int>{1, 2}));
  r = SaveRemittance(ws, Header(2, 0), Lines(2, 0, {1}), {});
  EXPECT_EQ(r.number, 4);
  r = SaveRemittance(ws, Header(6, 0), Lines(6, 0, {1}), {});
  EXPECT_EQ(r.number, 1);
}

TEST_F(StoreTest, SavingAgainReplacesTheLinesWholeAndDropsTheConceptLinesOfRemovedOnes) {
  for (int n : {1, 2, 3}) AddLine(2, Line(1, 5, n, D(1, 3, 2026), "x", 43000001, "C", "1", D(1, 3, 2026)));
  AddLine(2, Line(1, 6, 1, D(1, 3, 2026), "other", 43000001, "C", "1", D(1, 3, 2026)));
  AddConcept(2, 1, 5, 1, "PRIMERA");
  AddConcept(2, 1, 5, 2, "SEGUNDA A");
  AddConcept(2, 1, 5, 2, "SEGUNDA B");
  AddConcept(2, 1, 6, 2, "DE OTRA");
  RemittanceHeader h = Header(1, 5);
  h.entry = 33;  // a posted remittance keeps its entry
  std::vector<RemittanceLine> lines = Lines(1, 5, {3, 4, 5});
  for (auto& l : lines) l.entry = 33;
  const RemittanceSaveResult r = SaveRemittance(ws, h, lines, {2});
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(r.number, 5);
  EXPECT_EQ(LineNumbers(1, 5), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(ReadRemittance(ws, 1, 5)[0].entry, 33);
  EXPECT_EQ(LineNumbers(1, 6), (std::vector<int>{1}));
  EXPECT_EQ(ConceptLines(ws, 1, 5, 1), QStringList{"PRIMERA"});
  EXPECT_TRUE(ConceptLines(ws, 1, 5, 2).isEmpty());
  EXPECT_EQ(ConceptLines(ws, 1, 6, 2), QStringList{"DE OTRA"});
  EXPECT_EQ(Count(2, "REMESA"), 4);
}

TEST_F(StoreTest, AFailedWriteLeavesTheRemittanceAsItWas) {
  for (int n : {1, 2}) AddLine(2, Line(1, 5, n, D(1, 3, 2026), "x", 43000001, "C", "1", D(1, 3, 2026)));
  std::vector<RemittanceLine> lines = Lines(1, 5, {1, 2, 3});
  lines[2].name = QString::fromUtf8("CLIENTE \u6F22");  // not in the tables' code page
  const RemittanceSaveResult r = SaveRemittance(ws, Header(1, 5), lines, {});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.startsWith("No se han podido guardar los datos"));
  EXPECT_EQ(LineNumbers(1, 5), (std::vector<int>{1, 2}));
  EXPECT_EQ(Count(2, "REMESA"), 2);
}

TEST_F(StoreTest, DeletingARemittanceTakesItsLinesAndConceptsButNotItsEntry) {
  RemittanceLine posted = Line(1, 5, 1, D(1, 3, 2026), "x", 43000001, "C", "1", D(1, 3, 2026));
  posted.entry = 44;
  AddLine(2, posted);
  posted.line = 2;
  AddLine(2, posted);
  AddLine(2, Line(2, 5, 1, D(1, 3, 2026), "x", 43000001, "C", "1", D(1, 3, 2026)));
  AddConcept(2, 1, 5, 1, "PRIMERA");
  AddConcept(2, 2, 5, 1, "DE LA LETRA");
  AddJournalLine(2, 44, 57200001, "Remesa 5-REC");
  const RemittanceDeleteResult r = DeleteRemittance(ws, 1, 5);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_EQ(r.lines, 2);
  EXPECT_EQ(r.concepts, 1);
  EXPECT_TRUE(ReadRemittance(ws, 1, 5).empty());
  EXPECT_EQ(ReadRemittance(ws, 2, 5).size(), 1u);
  EXPECT_EQ(ConceptLines(ws, 2, 5, 1), QStringList{"DE LA LETRA"});
  EXPECT_EQ(Count(2, "APUNTES"), 1);
}

TEST_F(StoreTest, BankCarryOverFromTheLatestLineOfTheAccountThenEarlierYears) {
  EXPECT_FALSE(FindCarriedBank(ws, session, 43000001));
  RemittanceLine old = Line(1, 1, 1, D(1, 6, 2025), "x", 43000001, "C", "1", D(1, 6, 2025));
  old.bank_account = "0049-1500-05-1234567890";
  old.cheque = "28001-MADRID";
  AddLine(1, old);
  auto found = FindCarriedBank(ws, session, 43000001);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->bank_account.trimmed(), QString("0049-1500-05-1234567890"));

  RemittanceLine later = Line(1, 1, 1, D(5, 3, 2026), "x", 43000001, "C", "1", D(1, 4, 2026));
  later.bank_account = "2100-0418-45-0200051332";
  later.cheque = "28002-MADRID";
  RemittanceLine earlier = later;
  earlier.number = 2;
  earlier.date = D(1, 2, 2026);
  earlier.bank_account = "2085-0103-92-0300731702";
  RemittanceLine blank = later;
  blank.number = 3;
  blank.date = D(9, 9, 2026);
  blank.bank_account = "    -    -  -          ";
  for (const auto& l : {later, earlier, blank}) AddLine(2, l);
  found = FindCarriedBank(ws, session, 43000001);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->bank_account.trimmed(), QString("2100-0418-45-0200051332"));
  EXPECT_EQ(found->cheque, QString("28002-MADRID"));
  EXPECT_FALSE(FindCarriedBank(ws, session, 43000002));
}

TEST_F(StoreTest, DueInvoicesOfTheYearsAroundTheSessionWithTheirCustomers) {
  AddAccount(1, 43000001, "CLIENTE UNO 2025", "2085-0103-92-0300731702", "28001", "MADRID");
  AddIssued(1, "A", 90, D(20, 12, 2025), 43000001, "CLIENTE UNO", "100", "100", 2322, "0510");
  AddIssued(2, "B", 3, D(2, 2, 2026), 43000002, "CLIENTE DOS", "50", "50");
  int progress_calls = 0;
  const auto invoices = ReadDueInvoices(ws, session, [&](int, int, int) { ++progress_calls; });
  ASSERT_EQ(invoices.size(), 2u);
  EXPECT_EQ(progress_calls, 2);
  const DueInvoice& a = invoices[0];
  EXPECT_EQ(a.year, 2025);
  EXPECT_EQ(a.invoice.number, 90);
  EXPECT_EQ(a.invoice.payment_code, 2322);
  EXPECT_EQ(a.invoice.day1, 5);
  EXPECT_EQ(a.invoice.day2, 10);
  EXPECT_EQ(a.customer.name, QString("CLIENTE UNO 2025"));
  EXPECT_EQ(invoices[1].invoice.series, QString("B"));
  EXPECT_EQ(invoices[1].customer.town, QString("SEVILLA"));
}

// --- Two copies saving new remittances at once.

constexpr int kPerChild = 20;
constexpr int kChildren = 3;
constexpr int kLinesEach = 3;
constexpr const char* kChildVariable = "TOLMO_REMITTANCE_CHILD";

// The child's side: "<company folder>;<id>" in the environment. Saves its
// remittances of kind 1, their lines tagged with its id, and leaves the
// numbers it was given in "numbers-<id>.txt".
TEST(RemittanceSaveChild, SavesWhenStartedByTheParent) {
  const QString setting = qEnvironmentVariable(kChildVariable);
  if (setting.isEmpty()) GTEST_SKIP() << "run as a child of the concurrent save test";
  const QStringList parts = setting.split(';');
  ASSERT_EQ(parts.size(), 2);
  const QString company = parts[0];
  const int id = parts[1].toInt();
  core::Workspace ws;
  ws.SetCompanyFolder(company);
  while (!QFile::exists(QDir(company).filePath("go"))) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  QFile out(QDir(company).filePath(QString("numbers-%1.txt").arg(id)));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  QTextStream s(&out);
  for (int k = 1; k <= kPerChild; ++k) {
    RemittanceHeader h;
    h.date = QDate(2026, 3, 1);
    std::vector<RemittanceLine> lines(kLinesEach);
    for (int i = 0; i < kLinesEach; ++i) {
      lines[i].line = i + 1;
      lines[i].reference = QString("c%1-%2").arg(id).arg(k);
      lines[i].amount = Amount::FromInt(k);
    }
    // A pause between taking the number and writing the lines, where a copy
    // without the table lock would let another take the same number.
    const RemittanceSaveResult r = SaveRemittance(ws, h, lines, {}, QString(), std::chrono::seconds(60), [](int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    s << r.number << ' ' << lines[0].reference << '\n';
  }
}

TEST_F(StoreTest, CopiesSavingAtOnceNeverShareANumber) {
  ws.CLOSETABLES();
  std::vector<std::unique_ptr<QProcess>> children;
  for (int id = 1; id <= kChildren; ++id) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, QString("%1;%2").arg(Folder(2)).arg(id));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QFile::symLinkTarget("/proc/self/exe"), {"--gtest_filter=RemittanceSaveChild.SavesWhenStartedByTheParent"});
    children.push_back(std::move(p));
  }
  for (auto& p : children) ASSERT_TRUE(p->waitForStarted(30000));
  QFile go(QDir(Folder(2)).filePath("go"));
  ASSERT_TRUE(go.open(QIODevice::WriteOnly));
  go.close();
  for (auto& p : children) {
    ASSERT_TRUE(p->waitForFinished(300000));
    const QString out = QString::fromLocal8Bit(p->readAll());
    ASSERT_EQ(p->exitCode(), 0) << out.toStdString();
  }
  std::map<int, QString> given;  // number -> reference of the child that got it
  for (int id = 1; id <= kChildren; ++id) {
    QFile f(QDir(Folder(2)).filePath(QString("numbers-%1.txt").arg(id)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QString& row : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
      const QStringList fields = row.split(' ');
      ASSERT_EQ(fields.size(), 2);
      const int number = fields[0].toInt();
      ASSERT_EQ(given.count(number), 0u) << "number " << number << " handed out twice";
      given[number] = fields[1];
    }
  }
  ASSERT_EQ(given.size(), size_t{kChildren} * kPerChild);
  EXPECT_EQ(given.begin()->first, 1);
  EXPECT_EQ(given.rbegin()->first, kChildren * kPerChild);
  for (const auto& [number, reference] : given) {
    const auto lines = ReadRemittance(ws, 1, number);
    ASSERT_EQ(lines.size(), size_t{kLinesEach}) << number;
    for (const RemittanceLine& l : lines) EXPECT_EQ(l.reference.trimmed(), reference) << number;
  }
}

}  // namespace
}  // namespace tolmo::remittances::testing
