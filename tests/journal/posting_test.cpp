#include "journal/posting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <thread>

#include "core/regeneration.h"
#include "storage/dbf.h"
#include "support/qt_print.h"
#include "support/test_support.h"
#include "support/values.h"

namespace tolmo::journal {
namespace {

using test::TempFolder;

using tolmo::test::A;

// A company folder with the chart and both journal tables, empty.
class PostingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    company = MakeCompany("TOLMO001");
    ws.SetCompanyFolder(company);
  }

  QString MakeCompany(const QString& name) {
    const QString folder = QDir(QString::fromStdString(dir.path().string())).filePath(name);
    QDir().mkpath(folder);
    core::RegenerationContext c;
    c.workspace = &ws;
    c.program_folder = QString::fromStdString(dir.path().string());
    c.company_folder = folder;
    for (const char* t : {"CUENTAS", "APUNTES", "CIERRE"}) EXPECT_TRUE(core::W_REGFICCONTA(t, c)) << t;
    return folder;
  }

  void AddAccount(int64_t code, const QString& name, Amount debe = {}, Amount haber = {},
                  const QString& folder = QString()) {
    core::Table* c = ws.ABRIRDBF("CUENTAS", QString(), folder.isEmpty() ? QString("CUENTAS") : "CTAS2",
                                 "shared", folder.isEmpty() ? company : folder);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->Append());
    ASSERT_TRUE(c->LockRecord());
    EXPECT_TRUE(c->SetNumber("CODCTA", code));
    EXPECT_TRUE(c->SetText("NOMCTA", name));
    EXPECT_TRUE(c->SetNumber("DEBE", debe));
    EXPECT_TRUE(c->SetNumber("HABER", haber));
    ASSERT_TRUE(c->Commit());
    c->Unlock();
  }

  // An account's fields straight from the file: nullopt when it is missing.
  struct AccountFigures {
    QString name;
    Amount debe, haber, saldo;
  };
  std::optional<AccountFigures> Account(int64_t code, const QString& folder = QString()) {
    std::unique_ptr<storage::DbfTable> t;
    const QString f = folder.isEmpty() ? company : folder;
    EXPECT_TRUE(storage::DbfTable::Open(QDir(f).filePath("CUENTAS.DBF").toStdString(),
                                        storage::OpenMode::kReadOnly, &t).ok());
    std::optional<AccountFigures> found;
    int copies = 0;
    for (uint32_t r = 1; r <= t->RecordCount(); ++r) {
      EXPECT_TRUE(t->GoTo(r).ok());
      if (t->deleted() || t->Number(0)->IntegerPart() != code) continue;
      ++copies;
      found = AccountFigures{core::TextFromField(t->FieldBytes(1)), *t->Number(2), *t->Number(3),
                             *t->Number(4)};
    }
    EXPECT_LE(copies, 1) << "account " << code << " appears twice";
    return found;
  }
  Amount Saldo(int64_t code) {
    auto a = Account(code);
    return a ? a->saldo : A("-999999");
  }

  // Live lines of a journal table, physical count of its records.
  int LiveLines(JournalTable table = JournalTable::kApuntes) {
    std::unique_ptr<storage::DbfTable> t;
    EXPECT_TRUE(storage::DbfTable::Open(
                    QDir(company).filePath(JournalTableName(table) + ".DBF").toStdString(),
                    storage::OpenMode::kReadOnly, &t).ok());
    int live = 0;
    for (uint32_t r = 1; r <= t->RecordCount(); ++r) {
      EXPECT_TRUE(t->GoTo(r).ok());
      live += t->deleted() ? 0 : 1;
    }
    return live;
  }

  static Entry Lines(std::vector<JournalLine> lines, QDate date = QDate(2024, 3, 15)) {
    Entry e;
    e.date = date;
    e.company = 1;
    e.lines = std::move(lines);
    return e;
  }
  static Entry Balanced(int64_t debit_account = 57200001, int64_t credit_account = 70000001,
                        const char* amount = "100") {
    return Lines({{debit_account, "Cobro", A(amount), {}}, {credit_account, "Cobro", {}, A(amount)}});
  }

  int64_t Post(JournalTarget target = {}, NumberingVariant v = NumberingVariant::kDocument,
               const Entry& e = Balanced()) {
    PostingResult r = PostNewEntry(ws, target, v, e);
    EXPECT_TRUE(r.ok()) << r.message;
    return r.number;
  }
  void Replace(int64_t number, const Entry& e = Balanced(), JournalTarget target = {}) {
    PostingResult r = ReplaceEntry(ws, target, number, e);
    EXPECT_TRUE(r.ok()) << r.message;
  }
  void Remove(int64_t number, JournalTarget target = {}) {
    PostingResult r = RemoveEntry(ws, target, number);
    EXPECT_TRUE(r.ok()) << r.message;
  }

  TempFolder dir;
  core::Workspace ws;
  QString company;
};

TEST(NextEntryNumberTest, FollowsEachWritersRule) {
  using V = NumberingVariant;
  const JournalTable ap = JournalTable::kApuntes, ci = JournalTable::kCierre;
  struct Case {
    std::optional<int64_t> last;
    JournalTable table;
    V variant;
    int64_t expected;
  } cases[] = {
      {std::nullopt, ap, V::kDocument, 2},      {1, ap, V::kDocument, 2},
      {57, ap, V::kDocument, 58},               {-1, ap, V::kDocument, 2},
      {std::nullopt, ap, V::kEditor, 2},        {std::nullopt, ci, V::kEditor, 999001},
      {999001, ci, V::kEditor, 999002},         {999998, ci, V::kEditor, 999999},
      {999999, ci, V::kEditor, 1000000},        {0, ap, V::kEditor, 2},
      {0, ci, V::kEditor, 999001},              {std::nullopt, ci, V::kDuplication, 2},
      {41, ap, V::kDuplication, 42},            {-1, ap, V::kDuplication, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextEntryNumber(c.last, c.table, c.variant), c.expected)
        << "last " << (c.last ? *c.last : -99) << " variant " << static_cast<int>(c.variant);
}

TEST_F(PostingTest, NumbersComeFromTheLastLineAndGapsAreNeverFilled) {
  EXPECT_EQ(Post(), 2);  // empty journal
  Remove(2);
  Replace(kOpeningEntry);
  EXPECT_EQ(Post(), 2);  // only the opening entry before it
  Replace(30);
  Replace(57);
  EXPECT_EQ(Post(), 58);
  Remove(58);
  EXPECT_EQ(Post(), 58);  // the highest, deleted, is taken again
  Remove(30);
  EXPECT_EQ(Post(), 59);
  EXPECT_TRUE(ReadEntry(ws, {}, 30).empty());
}

TEST_F(PostingTest, TheEditorNumbersCierreFrom999001AndRefusesNumbersBeyond999999) {
  JournalTarget cierre;
  cierre.table = JournalTable::kCierre;
  EXPECT_EQ(Post(cierre, NumberingVariant::kEditor), 999001);
  Replace(kClosingEntry, Balanced(), cierre);
  EXPECT_EQ(Post(cierre, NumberingVariant::kEditor), 999999);
  const int lines = LiveLines(JournalTable::kCierre);

  PostingResult r = PostNewEntry(ws, cierre, NumberingVariant::kEditor, Balanced());
  EXPECT_EQ(r.outcome, PostingOutcome::kNumberOutOfRange);
  EXPECT_TRUE(r.message.contains("999999")) << r.message;
  EXPECT_EQ(LiveLines(JournalTable::kCierre), lines);

  r = ReplaceEntry(ws, cierre, 1000000, Balanced());
  EXPECT_EQ(r.outcome, PostingOutcome::kNumberOutOfRange);
  r = ReplaceEntry(ws, cierre, 0, Balanced());
  EXPECT_EQ(r.outcome, PostingOutcome::kNumberOutOfRange);
  EXPECT_EQ(LiveLines(JournalTable::kCierre), lines);
  // APUNTES has numbers of its own.
  EXPECT_EQ(Post({}, NumberingVariant::kEditor), 2);
}

TEST_F(PostingTest, LinesCarryTheEntrysFieldsInTheOrderGiven) {
  AddAccount(57200001, "Banco");
  Entry e = Lines({{57200001, "Cobro factura 12;430.1", A("121"), {}},
                   {43000001, QString(45, 'x'), {}, A("100.004")},
                   {47700000, "IVA repercutido", {}, A("20.996")}},
                  QDate(2024, 2, 29));
  e.company = 7;
  const int64_t n = Post({}, NumberingVariant::kDocument, e);
  const std::vector<StoredLine> lines = ReadEntry(ws, {}, n);
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].line_number, static_cast<int>(i) + 1);
    EXPECT_EQ(lines[i].date, QDate(2024, 2, 29));
    EXPECT_EQ(lines[i].company, 7);
    EXPECT_EQ(lines[i].line.account, e.lines[i].account);
  }
  EXPECT_EQ(lines[0].line.text, "Cobro factura 12;430.1");
  EXPECT_EQ(lines[1].line.text, QString(40, 'x'));  // cut to the field
  EXPECT_EQ(lines[0].line.debit, A("121"));
  EXPECT_EQ(lines[1].line.credit, A("100.004"));
  EXPECT_EQ(lines[2].line.credit, A("20.996"));

  // SALDO, ASIENTO and BANDERA of the line are left blank.
  std::unique_ptr<storage::DbfTable> t;
  ASSERT_TRUE(storage::DbfTable::Open(QDir(company).filePath("APUNTES.DBF").toStdString(),
                                      storage::OpenMode::kReadOnly, &t).ok());
  ASSERT_TRUE(t->GoTo(lines[0].recno).ok());
  for (const char* f : {"SALDO", "ASIENTO", "BANDERA"})
    EXPECT_EQ(t->Text(t->FieldIndex(f)), "") << f;
}

TEST_F(PostingTest, ABalanceFollowsWritesAndRemovalsAndDebeHaberStayAsTheyAre) {
  AddAccount(57200001, "Banco", A("5"), A("7"));
  AddAccount(70000001, "Ventas");
  const int64_t n = Post({}, NumberingVariant::kDocument, Balanced(57200001, 70000001, "100.000"));
  EXPECT_EQ(Saldo(57200001), A("100"));
  EXPECT_EQ(Saldo(70000001), A("-100"));
  EXPECT_EQ(Account(57200001)->debe, A("5"));
  EXPECT_EQ(Account(57200001)->haber, A("7"));

  Remove(n);
  EXPECT_EQ(Saldo(57200001), A("0"));
  EXPECT_EQ(Saldo(70000001), A("0"));
  EXPECT_EQ(Account(57200001)->debe, A("5"));
  EXPECT_EQ(LiveLines(), 0);
}

TEST_F(PostingTest, APostingToAMissingAccountCreatesItOnceWithThePostedBalance) {
  AddAccount(57200001, "Banco");
  Post({}, NumberingVariant::kDocument,
       Lines({{57200001, "Pago", {}, A("80")}, {62900099, "Gasto", A("50"), {}}, {62900099, "Gasto", A("30"), {}}}));
  auto created = Account(62900099);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->name, "Alta TOLMO Contabilidad");
  EXPECT_EQ(created->saldo, A("80"));
}

TEST_F(PostingTest, ReplacingRewritesTheLinesUnderTheSameNumberWithBalancesInStep) {
  for (int64_t c : {57200001, 70000001, 70000002}) AddAccount(c, "Cuenta");
  Post();
  const int64_t n = Post({}, NumberingVariant::kDocument, Balanced(57200001, 70000001, "100"));
  Post();
  Replace(n, Lines({{57200001, "Nuevo", A("60"), {}}, {70000002, "Nuevo", {}, A("40")},
                    {70000002, "Nuevo", {}, A("20")}},
                   QDate(2024, 4, 1)));
  const std::vector<StoredLine> lines = ReadEntry(ws, {}, n);
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[static_cast<size_t>(i)].line_number, i + 1);
    EXPECT_EQ(lines[static_cast<size_t>(i)].line.text, "Nuevo");
    EXPECT_EQ(lines[static_cast<size_t>(i)].date, QDate(2024, 4, 1));
  }
  EXPECT_EQ(Saldo(57200001), A("260"));  // 100 + 100 of the others, 60 of this one
  EXPECT_EQ(Saldo(70000001), A("-200"));
  EXPECT_EQ(Saldo(70000002), A("-60"));
  EXPECT_EQ(LiveLines(), 7);

  // Saving an entry with no lines left removes it.
  PostingResult r = ReplaceEntry(ws, {}, n, Entry{});
  EXPECT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.lines_removed, 3);
  EXPECT_TRUE(ReadEntry(ws, {}, n).empty());
  EXPECT_EQ(Saldo(57200001), A("200"));
  EXPECT_EQ(Saldo(70000002), A("0"));
}

TEST_F(PostingTest, TheEditorMovesExistingAccountsOnlyAndYearEndEntriesMoveNone) {
  AddAccount(57200001, "Banco");
  JournalTarget editor;
  editor.balance = BalanceUpdate::kExistingAccounts;
  const int64_t n = Post(editor, NumberingVariant::kEditor, Balanced(57200001, 70000099));
  EXPECT_EQ(Saldo(57200001), A("100"));
  EXPECT_FALSE(Account(70000099)) << "the editor does not add accounts";
  Remove(n, editor);
  EXPECT_EQ(Saldo(57200001), A("0"));

  JournalTarget closing;
  closing.table = JournalTable::kCierre;
  closing.balance = BalanceUpdate::kNone;
  Replace(kClosingEntry, Balanced(57200001, 70000099), closing);
  EXPECT_EQ(ReadEntry(ws, closing, kClosingEntry).size(), 2u);
  EXPECT_EQ(Saldo(57200001), A("0"));
  EXPECT_FALSE(Account(70000099));
}

TEST_F(PostingTest, ARefusedEntryWritesNothing) {
  AddAccount(57200001, "Banco");
  Post();
  const int lines = LiveLines();
  const Amount saldo = Saldo(57200001);
  std::vector<JournalLine> many(1000, JournalLine{57200001, "x", A("1"), {}});
  struct Case {
    const char* what;
    Entry entry;
    int invalid_line;
  } cases[] = {
      {"no lines", Lines({}), 0},
      {"no date", Lines({{57200001, "x", A("1"), {}}}, QDate()), 0},
      {"negative account", Lines({{57200001, "x", A("1"), {}}, {-5, "x", {}, A("1")}}), 2},
      {"nine-digit account", Lines({{100000000, "x", A("1"), {}}}), 1},
      {"character outside the code page", Lines({{57200001, "ok", A("1"), {}}, {57200001, "→", {}, A("1")}}), 2},
      {"amount too large", Lines({{57200001, "x", A("10000000000"), {}}}), 1},
      {"more than 999 lines", Lines(many), 0},
  };
  for (const Case& c : cases) {
    PostingResult r = PostNewEntry(ws, {}, NumberingVariant::kDocument, c.entry);
    EXPECT_EQ(r.outcome, PostingOutcome::kInvalidEntry) << c.what;
    EXPECT_EQ(r.invalid_line, c.invalid_line) << c.what;
    EXPECT_TRUE(r.message.startsWith("No se puede grabar el asiento\n")) << c.what << ": " << r.message;
    EXPECT_EQ(r.number, 0) << c.what;
    if (c.entry.lines.empty()) continue;  // replacing with no lines removes: not a refusal
    r = ReplaceEntry(ws, {}, 2, c.entry);
    EXPECT_EQ(r.outcome, PostingOutcome::kInvalidEntry) << c.what;
  }
  EXPECT_EQ(LiveLines(), lines);
  EXPECT_EQ(Saldo(57200001), saldo);
}

TEST_F(PostingTest, LongEntriesCanStopCountingLinesAt990) {
  // The long writers (closing, opening balances) work on the journal opened
  // exclusively; the posting takes the caller's open table as it is.
  ASSERT_NE(ws.ABRIRDBF("APUNTES", QString(), QString(), "EXCLUSIVE"), nullptr);
  Entry e = Lines(std::vector<JournalLine>(995, JournalLine{57200001, "Apertura", A("1"), {}}));
  e.cap_line_numbers = true;
  JournalTarget target;
  target.balance = BalanceUpdate::kNone;
  const int64_t n = Post(target, NumberingVariant::kDocument, e);
  const std::vector<StoredLine> lines = ReadEntry(ws, target, n);
  ASSERT_EQ(lines.size(), 995u);
  EXPECT_EQ(lines[988].line_number, 989);
  for (size_t i = 989; i < lines.size(); ++i) EXPECT_EQ(lines[i].line_number, 990);
  EXPECT_FALSE(ws.Find("APUNTES")->shared());
}

TEST_F(PostingTest, AJournalLockedByAnotherCopyIsWaitedForThenGivenUp) {
  std::unique_ptr<storage::DbfTable> other;
  ASSERT_TRUE(storage::DbfTable::Open(QDir(company).filePath("APUNTES.DBF").toStdString(),
                                      storage::OpenMode::kShared, &other).ok());
  ASSERT_TRUE(other->LockTable());
  JournalTarget target;
  target.lock_wait = std::chrono::milliseconds(150);
  PostingResult r = PostNewEntry(ws, target, NumberingVariant::kDocument, Balanced());
  EXPECT_EQ(r.outcome, PostingOutcome::kTableLocked);
  EXPECT_TRUE(r.message.contains("bloqueado por otro usuario")) << r.message;
  EXPECT_EQ(LiveLines(), 0);
  EXPECT_EQ(r.number, 0);

  // A lock let go while the posting waits is taken.
  target.lock_wait = std::chrono::seconds(20);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(other->Unlock().ok());
  });
  r = PostNewEntry(ws, target, NumberingVariant::kDocument, Balanced());
  release.join();
  EXPECT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.number, 2);
}

TEST_F(PostingTest, AnotherFolderIsWrittenThroughItsOwnTablesAndTheCallersStayPut) {
  const QString other = MakeCompany("TOLMO002");
  AddAccount(57200001, "Banco");
  AddAccount(57200001, "Banco 2", {}, {}, other);
  Post();
  Post();
  core::Table* apuntes = ws.ABRIRDBF("APUNTES", QString(), QString(), "shared", std::nullopt, 1);
  ASSERT_NE(apuntes, nullptr);
  apuntes->GoTop();
  apuntes->Skip(2);
  const uint32_t recno = apuntes->recno();

  JournalTarget there;
  there.folder = other;
  EXPECT_EQ(Post(there), 2);
  EXPECT_EQ(ws.selected(), apuntes);
  EXPECT_EQ(apuntes->recno(), recno);
  EXPECT_EQ(ws.Find("APUNTES")->path(), apuntes->path());
  EXPECT_EQ(Saldo(57200001), A("200"));
  EXPECT_EQ(Account(57200001, other)->saldo, A("100"));
  EXPECT_EQ(ReadEntry(ws, there, 2).size(), 2u);
}

}  // namespace
}  // namespace tolmo::journal
