// Several copies posting into one company folder at the same moment: child
// processes post, replace and remove entries through the posting service
// while others import entries with quelvora-cli. Afterwards every entry has
// its own number and exactly its own lines, and every account balance is
// what a rebuild from the journal gives.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "core/regeneration.h"
#include "journal/posting.h"
#include "storage/dbf.h"
#include "support/qt_print.h"
#include "support/test_support.h"
#include "support/values.h"

namespace tolmo::journal {
namespace {

constexpr int kEntriesPerChild = 30;
constexpr const char* kChildVariable = "TOLMO_POSTING_CHILD";
const int64_t kPostingAccounts[] = {43000001, 43000002, 57200001, 70000001, 62900002};
constexpr int64_t kMissingAccount = 62900001;  // not in the chart: the first posting adds it

using tolmo::test::CliPath;

// The lines of entry `k` of writer `tag`: 2 to 4 lines that balance, texts
// "<tag> e<k> l<n>" so that every stored line tells whose it is.
std::vector<JournalLine> MakeLines(std::mt19937& rng, const QString& tag, int k, bool missing_account) {
  const int n = 2 + static_cast<int>(rng() % 3);
  std::vector<JournalLine> lines;
  int64_t total = 0;
  for (int i = 1; i < n; ++i) {
    const int64_t cents = 1 + static_cast<int64_t>(rng() % 100000);
    total += cents;
    const int64_t account = missing_account && i == 1 ? kMissingAccount : kPostingAccounts[rng() % 5];
    lines.push_back({account, QString("%1 e%2 l%3").arg(tag).arg(k).arg(i), Amount::FromMillionths(cents * 10000), {}});
  }
  lines.push_back({kPostingAccounts[rng() % 5], QString("%1 e%2 l%3").arg(tag).arg(k).arg(n), {},
                   Amount::FromMillionths(total * 10000)});
  return lines;
}

void WaitForGo(const QString& folder) {
  while (!QFile::exists(QDir(folder).filePath("go"))) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The child's side: "<company folder>;<id>" in the environment. Posts its
// entries (writer 1 into CIERRE with the editor's numbering, the others into
// APUNTES), replaces every fifth and removes every seventh, and leaves what
// should be stored in "expect-<id>.txt": table, number, line count, tag.
TEST(ConcurrentPostingChild, PostsWhenStartedByTheParent) {
  const QString setting = qEnvironmentVariable(kChildVariable);
  if (setting.isEmpty()) GTEST_SKIP() << "run as a child of the concurrent posting tests";
  const QStringList parts = setting.split(';');
  ASSERT_EQ(parts.size(), 2);
  const QString company = parts[0];
  const int id = parts[1].toInt();
  const QString tag = QString("s%1").arg(id);

  core::Workspace ws;
  ws.SetCompanyFolder(company);
  JournalTarget target;
  target.table = id == 1 ? JournalTable::kCierre : JournalTable::kApuntes;
  target.lock_wait = std::chrono::seconds(60);
  const NumberingVariant variant = id == 1 ? NumberingVariant::kEditor : NumberingVariant::kDocument;
  std::mt19937 rng(static_cast<unsigned>(id));
  std::map<int64_t, std::pair<int, QString>> expected;  // number -> line count, tag
  WaitForGo(company);
  for (int k = 1; k <= kEntriesPerChild; ++k) {
    const QDate date(2024, 1 + k % 12, 1 + k % 28);
    const PostingResult r = PostNewEntry(ws, target, variant, Entry{date, MakeLines(rng, tag, k, k % 4 == 1), id, false});
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    ASSERT_TRUE(r.balances_missed.empty()) << r.message.toStdString();
    ASSERT_EQ(expected.count(r.number), 0u) << "number " << r.number << " handed out twice";
    expected[r.number] = {r.lines_written, QString("%1 e%2").arg(tag).arg(k)};
    if (k % 5 == 0) {
      const QString again = QString("%1r").arg(tag);
      std::vector<JournalLine> lines = MakeLines(rng, again, k, false);
      const PostingResult rr = ReplaceEntry(ws, target, r.number, Entry{date, lines, id, false});
      ASSERT_TRUE(rr.ok()) << rr.message.toStdString();
      expected[r.number] = {static_cast<int>(lines.size()), QString("%1 e%2").arg(again).arg(k)};
    }
    if (k % 7 == 0) {
      const PostingResult rr = RemoveEntry(ws, target, r.number);
      ASSERT_TRUE(rr.ok()) << rr.message.toStdString();
      expected.erase(r.number);
    }
  }
  QFile out(QDir(company).filePath(QString("expect-%1.txt").arg(id)));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  QTextStream s(&out);
  for (const auto& [number, what] : expected)
    s << JournalTableName(target.table) << ' ' << number << ' ' << what.first << ' ' << what.second << '\n';
}

class ConcurrentPostingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = QString::fromStdString(dir.path().string());
    company = QDir(program).filePath("TOLMO001");
    QDir().mkpath(company);
    core::Workspace ws;
    core::RegenerationContext c;
    c.workspace = &ws;
    c.program_folder = program;
    c.company_folder = company;
    for (const char* t : {"EMPRESA", "CUENTAS", "APUNTES", "CIERRE"}) ASSERT_TRUE(core::W_REGFICCONTA(t, c)) << t;
    core::Table* e = ws.ABRIRDBF("EMPRESA", QString(), QString(), "shared", program);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->Append());
    EXPECT_TRUE(e->SetNumber("NEMP", 1));
    EXPECT_TRUE(e->SetNumber("EJERCICIO", 2024));
    EXPECT_TRUE(e->SetText("RUTA", "TOLMO001"));
    ASSERT_TRUE(e->Commit());
    core::Table* cuentas = ws.ABRIRDBF("CUENTAS", QString(), QString(), "shared", company);
    ASSERT_NE(cuentas, nullptr);
    for (int64_t code : kPostingAccounts) {
      ASSERT_TRUE(cuentas->Append());
      EXPECT_TRUE(cuentas->SetNumber("CODCTA", code));
      EXPECT_TRUE(cuentas->SetText("NOMCTA", "Cuenta"));
      ASSERT_TRUE(cuentas->Commit());
    }
    ws.CLOSETABLES();
  }

  // A CSV of entries tagged "c<id>" for one quelvora-cli child; `entries`
  // gets each entry's line count and tag by its first line in the file.
  QString WriteImport(int id, std::map<int, std::pair<int, QString>>* entries) {
    std::mt19937 rng(static_cast<unsigned>(100 + id));
    QString text;
    int line = 0;
    for (int k = 1; k <= kEntriesPerChild; ++k) {
      const QString tag = QString("c%1").arg(id);
      const std::vector<JournalLine> lines = MakeLines(rng, tag, k, false);
      (*entries)[line + 1] = {static_cast<int>(lines.size()), QString("%1 e%2").arg(tag).arg(k)};
      for (const JournalLine& l : lines) {
        text += QString("%1-03-2024,%2,%3,%4,%5\n")
                    .arg(1 + k % 28, 2, 10, QChar('0'))
                    .arg(l.account)
                    .arg(l.text)
                    .arg(l.debit.IsZero() ? QString() : QString::fromStdString(l.debit.ToString(2)))
                    .arg(l.credit.IsZero() ? QString() : QString::fromStdString(l.credit.ToString(2)));
        ++line;
      }
      text += "\n";
      ++line;
    }
    const QString path = QDir(program).filePath(QString("import-%1.csv").arg(id));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
  }

  struct StoredEntry {
    QString table;
    std::vector<QString> texts;  // in APU order as stored
    std::vector<int> line_numbers;
  };

  // Live lines of a journal table grouped by entry, in record order.
  void ReadJournal(const QString& table, std::map<std::pair<QString, int64_t>, StoredEntry>* entries,
                   std::map<int64_t, Amount>* rebuild) {
    std::unique_ptr<storage::DbfTable> t;
    ASSERT_TRUE(storage::DbfTable::Open(QDir(company).filePath(table + ".DBF").toStdString(),
                                        storage::OpenMode::kReadOnly, &t).ok());
    const int nasi = t->FieldIndex("NASI"), apu = t->FieldIndex("APU"), cod = t->FieldIndex("CODCTA"),
              text = t->FieldIndex("NOMAPU"), debe = t->FieldIndex("DEBE"), haber = t->FieldIndex("HABER");
    for (uint32_t r = 1; r <= t->RecordCount(); ++r) {
      ASSERT_TRUE(t->GoTo(r).ok());
      if (t->deleted()) continue;
      const int64_t number = t->Number(nasi)->IntegerPart();
      StoredEntry& e = (*entries)[{table, number}];
      e.table = table;
      e.texts.push_back(core::TextFromField(t->FieldBytes(text)));
      e.line_numbers.push_back(static_cast<int>(t->Number(apu)->IntegerPart()));
      if (number != kClosingEntry) (*rebuild)[t->Number(cod)->IntegerPart()] += *t->Number(debe) - *t->Number(haber);
    }
  }

  test::TempFolder dir;
  QString program, company;
};

TEST_F(ConcurrentPostingTest, CopiesPostingAtOnceKeepEveryEntryWholeAndEveryBalanceRight) {
  const bool with_cli = QFile::exists(CliPath());
  constexpr int kServiceChildren = 3, kCliChildren = 2;
  std::vector<std::unique_ptr<QProcess>> children;
  for (int id = 1; id <= kServiceChildren; ++id) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, QString("%1;%2").arg(company).arg(id));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QFile::symLinkTarget("/proc/self/exe"),
             {"--gtest_filter=ConcurrentPostingChild.PostsWhenStartedByTheParent"});
    children.push_back(std::move(p));
  }
  std::map<int, std::map<int, std::pair<int, QString>>> imports;  // child -> first line -> entry
  for (int id = 1; with_cli && id <= kCliChildren; ++id) {
    const QString file = WriteImport(id, &imports[id]);
    auto p = std::make_unique<QProcess>();
    // The importer starts when the posting children are already waiting.
    p->start(CliPath(), {"--carpeta", program, "--empresa", "1", "asientos", "importar", file});
    children.push_back(std::move(p));
  }
  for (auto& p : children) ASSERT_TRUE(p->waitForStarted(30000));
  QFile go(QDir(company).filePath("go"));
  ASSERT_TRUE(go.open(QIODevice::WriteOnly));
  go.close();

  std::map<std::pair<QString, int64_t>, std::pair<int, QString>> expected;  // (table, number) -> lines, tag
  for (size_t i = 0; i < children.size(); ++i) {
    QProcess& p = *children[i];
    ASSERT_TRUE(p.waitForFinished(300000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << out;
    ASSERT_EQ(p.exitCode(), 0) << out << QString::fromLocal8Bit(p.readAllStandardError());
    if (i >= kServiceChildren) {
      EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()), QString()) << "quelvora-cli " << i;
      static const QRegularExpression posted(R"(Asiento (\d+) grabado \(lineas (\d+) a \d+\))");
      const auto& entries = imports[static_cast<int>(i - kServiceChildren + 1)];
      int count = 0;
      for (auto m = posted.globalMatch(out); m.hasNext(); ++count) {
        const auto match = m.next();
        const auto it = entries.find(match.captured(2).toInt());
        ASSERT_NE(it, entries.end()) << out;
        ASSERT_TRUE(expected.emplace(std::pair{QString("APUNTES"), match.captured(1).toLongLong()}, it->second).second)
            << "number " << match.captured(1) << " given twice";
      }
      EXPECT_EQ(count, kEntriesPerChild) << out;
    }
  }
  for (int id = 1; id <= kServiceChildren; ++id) {
    QFile f(QDir(company).filePath(QString("expect-%1.txt").arg(id)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
      const QStringList w = line.split(' ');
      ASSERT_EQ(w.size(), 5);
      ASSERT_TRUE(expected.emplace(std::pair{w[0], w[1].toLongLong()}, std::pair{w[2].toInt(), w[3] + ' ' + w[4]}).second)
          << "number " << w[1].toStdString() << " of " << w[0].toStdString() << " given twice";
    }
  }

  std::map<std::pair<QString, int64_t>, StoredEntry> stored;
  std::map<int64_t, Amount> rebuild;
  ReadJournal("APUNTES", &stored, &rebuild);
  ReadJournal("CIERRE", &stored, &rebuild);
  EXPECT_EQ(stored.size(), expected.size());
  for (const auto& [key, want] : expected) {
    const auto it = stored.find(key);
    ASSERT_NE(it, stored.end()) << key.first << " " << key.second << " is missing";
    const StoredEntry& e = it->second;
    ASSERT_EQ(static_cast<int>(e.texts.size()), want.first) << key.first << " " << key.second;
    for (size_t n = 0; n < e.texts.size(); ++n) {
      EXPECT_EQ(e.texts[n], QString("%1 l%2").arg(want.second).arg(n + 1)) << key.first << " " << key.second;
      EXPECT_EQ(e.line_numbers[n], static_cast<int>(n + 1)) << key.first << " " << key.second;
    }
  }
  for (const auto& [key, e] : stored) {
    if (key.first == "CIERRE") {
      EXPECT_GE(key.second, kFirstClosingTableEntry) << key.second;
    }
  }
  // How often consecutive entries of APUNTES come from different writers.
  int changes = 0;
  QString last;
  for (const auto& [key, want] : expected) {
    if (key.first != "APUNTES") continue;
    const QString writer = want.second.section(' ', 0, 0).remove('r');
    changes += !last.isEmpty() && writer != last;
    last = writer;
  }
  // The writers really took turns: a copy that kept the journal to itself
  // would leave its entries in one run.
  EXPECT_GT(changes, static_cast<int>(expected.size()) / 4) << "entries of APUNTES changed writer only " << changes << " times";

  // Every balance is what a rebuild from the journal gives, and the account
  // the chart lacked was added once.
  std::unique_ptr<storage::DbfTable> t;
  ASSERT_TRUE(storage::DbfTable::Open(QDir(company).filePath("CUENTAS.DBF").toStdString(),
                                      storage::OpenMode::kReadOnly, &t).ok());
  std::map<int64_t, int> records;
  for (uint32_t r = 1; r <= t->RecordCount(); ++r) {
    ASSERT_TRUE(t->GoTo(r).ok());
    if (t->deleted()) continue;
    const int64_t code = t->Number(0)->IntegerPart();
    ++records[code];
    EXPECT_EQ(*t->Number(4), rebuild[code])
        << "SALDO of " << code << ": " << t->Number(4)->ToString(2) << ", rebuilt " << rebuild[code].ToString(2);
  }
  for (const auto& [code, figure] : rebuild) EXPECT_EQ(records[code], 1) << "account " << code;
  EXPECT_EQ(records.count(kMissingAccount), 1u);
  if (!with_cli) GTEST_SKIP() << "quelvora-cli has not been built: only the service children ran";
}

}  // namespace
}  // namespace tolmo::journal
