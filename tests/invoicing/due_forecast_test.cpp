#include "invoicing/due_forecast.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include "core/clock.h"
#include "core/regeneration.h"
#include "invoicing/company_years.h"
#include "invoicing/forecast_window.h"
#include "invoicing/page_recorder.h"
#include "support/qt_print.h"
#include "support/test_support.h"
#include "ui/scripted_dialogs.h"
#include "ui/ui_test_app.h"
#include "support/values.h"

namespace tolmo::invoicing {
namespace {

using tolmo::test::A;
using tolmo::test::D;

// One forecast row as the tables of cases write it.
struct Due {
  QDate due;
  std::string amount;
  bool pending;
  bool operator==(const Due&) const = default;
};
void PrintTo(const Due& d, std::ostream* os) {
  *os << d.due.toString("dd-MM-yyyy").toStdString() << " " << d.amount << (d.pending ? " open" : " settled");
}

std::vector<Due> Dues(const std::vector<ForecastRow>& rows) {
  std::vector<Due> out;
  for (const auto& r : rows) out.push_back({r.due, r.amount.ToString(2), r.pending});
  return out;
}
// The expected amounts written as the rows' are.
std::vector<Due> Expect(std::vector<Due> dues) {
  for (Due& d : dues) d.amount = A(d.amount.c_str()).ToString(2);
  return dues;
}

// Instalments are settled in their order while what was collected covers
// the running sum; cash and on-account rows fall on the invoice date.
TEST(DueForecastTest, IssuedInvoiceRows) {
  struct Case {
    const char* name;
    const char* total;
    const char* pending;
    const char* on_account;
    int64_t payment;
    QDate from;
    std::vector<Due> rows;
  };
  const QDate date = D(15, 11, 2024);
  const QDate all = D(1, 1, 2024);
  const std::vector<Case> cases = {
      {"1200 in three, 500 collected", "1200", "700", "0", 1322, all,
       {{D(15, 12, 2024), "400", false}, {D(14, 1, 2025), "400", true}, {D(13, 2, 2025), "400", true}}},
      {"cash, collected", "121", "0", "0", 0, all, {{date, "121", false}}},
      {"cash, open", "121", "21", "0", 30, all, {{date, "121", true}}},
      {"credit invoice: settled while collected is at most the sum", "-600", "-300", "0", 1222, all,
       {{D(15, 12, 2024), "-300", false}, {D(14, 1, 2025), "-300", true}}},
      {"credit cash invoice, refunded", "-50", "0", "0", 0, all, {{date, "-50", false}}},
      {"on account first, then the instalments of the rest", "1000", "800", "200", 1222, all,
       {{date, "200", false}, {D(15, 12, 2024), "400", true}, {D(14, 1, 2025), "400", true}}},
      {"cash less on account, then the on-account row", "500", "400", "100", 0, all,
       {{date, "400", true}, {date, "100", false}}},
      {"instalments before the range still count in the sum", "1200", "300", "0", 1322, D(1, 1, 2025),
       {{D(14, 1, 2025), "400", false}, {D(13, 2, 2025), "400", true}}},
      {"invoice date outside the range: no cash row", "121", "0", "0", 0, D(1, 12, 2024), {}},
  };
  for (const Case& c : cases) {
    ForecastIssuedInvoice f;
    f.year = 2024;
    f.series = "A";
    f.number = 7;
    f.date = date;
    f.total = A(c.total);
    f.pending = A(c.pending);
    f.on_account = A(c.on_account);
    f.payment = c.payment;
    const auto rows = IssuedForecastRows(f, c.from, D(31, 12, 2025));
    EXPECT_EQ(Dues(rows), Expect(c.rows)) << c.name;
  }
  // The on-account row is "Contado"; the others keep the invoice's code.
  ForecastIssuedInvoice f;
  f.year = 2024;
  f.date = date;
  f.total = A("1000");
  f.pending = A("800");
  f.on_account = A("200");
  f.payment = 1222;
  const auto rows = IssuedForecastRows(f, all, D(31, 12, 2025));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].payment, 0);
  EXPECT_EQ(rows[1].payment, 1222);
}

TEST(DueForecastTest, ReceivedInvoiceRows) {
  struct Case {
    const char* name;
    const char* total;
    const char* pending;
    std::vector<ForecastDue> dues;
    bool with_due_only;
    std::vector<Due> rows;
  };
  const QDate date = D(10, 3, 2025);
  const std::vector<Case> cases = {
      {"two due dates, 600 paid", "1000", "400",
       {{D(10, 4, 2025), A("500"), 57200001}, {D(10, 5, 2025), A("500"), 57200002}}, false,
       {{D(10, 4, 2025), "500", false}, {D(10, 5, 2025), "500", true}}},
      {"a due date before the range still counts", "1000", "0",
       {{D(10, 12, 2024), A("500"), 0}, {D(10, 5, 2025), A("500"), 0}}, false, {{D(10, 5, 2025), "500", false}}},
      {"credit invoice", "-200", "-100", {{D(10, 4, 2025), A("-100"), 0}, {D(10, 5, 2025), A("-100"), 0}}, false,
       {{D(10, 4, 2025), "-100", false}, {D(10, 5, 2025), "-100", true}}},
      {"no due dates: the invoice itself", "300", "300", {}, false, {{date, "300", true}}},
      {"no due dates, only invoices with due dates", "300", "300", {}, true, {}},
  };
  for (const Case& c : cases) {
    ForecastReceivedInvoice f;
    f.year = 2025;
    f.number = 4;
    f.date = date;
    f.total = A(c.total);
    f.pending = A(c.pending);
    f.dues = c.dues;
    const auto rows = ReceivedForecastRows(f, D(1, 1, 2025), D(31, 12, 2025), c.with_due_only);
    EXPECT_EQ(Dues(rows), Expect(c.rows)) << c.name;
  }
}

// Last year's pesetas are listed in this year's euros; the settled mark is
// the one worked out in pesetas.
TEST(DueForecastTest, PesetaYearsInTheSessionCurrency) {
  ForecastIssuedInvoice f;
  f.year = 2001;
  f.date = D(15, 12, 2001);
  f.total = A("100000");
  f.pending = A("50000");
  f.payment = 1222;
  auto rows = IssuedForecastRows(f, D(1, 1, 2001), D(31, 12, 2002));
  ForecastInCurrency(rows, 2001, 2002);
  EXPECT_EQ(Dues(rows), Expect({{D(14, 1, 2002), "300.51", false}, {D(13, 2, 2002), "300.51", true}}));
  EXPECT_EQ(rows[0].total, A("601.01"));
  ForecastInCurrency(rows, 2002, 2002);  // same year: untouched
  EXPECT_EQ(rows[0].amount, A("300.51"));
}

ForecastRow Row(const char* name, const QDate& due, int64_t payment, int64_t number, int64_t bank = 0) {
  ForecastRow r;
  r.name = name;
  r.due = due;
  r.payment = payment;
  r.number = number;
  r.series = "A";
  r.bank = bank;
  return r;
}

TEST(DueForecastTest, FiltersAndOrder) {
  const std::vector<ForecastRow> issued = {
      Row("zapateria", D(1, 3, 2025), 0, 1),      // cash
      Row("Almacen", D(1, 2, 2025), 1322, 2),     // instalment, form 1
      Row("Almacen", D(1, 2, 2025), 0, 1),        // on-account row of the same day
      Row("bazar", D(1, 4, 2025), 2232, 3),       // form 2
  };
  struct Case {
    const char* name;
    ForecastRequest q;
    std::vector<int64_t> numbers;
  };
  ForecastRequest by_date;
  ForecastRequest by_name;
  by_name.by_name = true;
  ForecastRequest form1;
  form1.payment_form = 1;
  ForecastRequest form0;
  form0.payment_form = 0;
  ForecastRequest due_only;
  due_only.with_due_only = true;
  const std::vector<Case> cases = {
      {"by due date, then name, series and number", by_date, {1, 2, 1, 3}},
      {"by name in upper case", by_name, {1, 2, 3, 1}},
      {"form of payment 1", form1, {2}},
      {"Contado keeps cash and on-account rows", form0, {1, 1}},
      {"only with due dates drops cash and on-account rows", due_only, {2, 3}},
  };
  for (const Case& c : cases) {
    auto rows = issued;
    FinishForecast(rows, c.q);
    std::vector<int64_t> got;
    for (const auto& r : rows) got.push_back(r.number);
    EXPECT_EQ(got, c.numbers) << c.name;
  }
  ForecastRequest bank;
  bank.issued = false;
  bank.bank = 57200002;
  std::vector<ForecastRow> received = {Row("B", D(1, 2, 2025), 0, 1, 57200001), Row("A", D(1, 3, 2025), 0, 2, 57200002),
                                       Row("A", D(1, 1, 2025), 0, 3, 0)};
  FinishForecast(received, bank);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].number, 2);
}

TEST(DueForecastTest, MonthColumnsAndRanges) {
  ForecastRequest chart;
  chart.from = D(15, 1, 2025);
  chart.to = D(31, 12, 2025);
  const std::vector<std::pair<QDate, int>> cases = {
      {D(10, 1, 2025), 0}, {D(31, 1, 2025), 0}, {D(1, 2, 2025), 1},
      {D(31, 3, 2025), 2}, {D(30, 4, 2025), 3}, {D(1, 5, 2025), 4},
  };
  for (const auto& [due, column] : cases) EXPECT_EQ(ForecastColumn(chart, due), column) << due.toString().toStdString();
  EXPECT_EQ(ForecastAmountHeadings(chart), QStringList({"Enero", "Febrero", "Marzo", "Abril", "Posterior"}));
  ForecastRequest list = chart;
  list.chart = false;
  EXPECT_EQ(ForecastColumn(list, D(1, 5, 2025)), 0);
  EXPECT_EQ(ForecastAmountHeadings(list), QStringList({"Importe"}));

  const QDate today = D(20, 5, 2025);
  EXPECT_EQ(ForecastOpeningRange(today).from, D(1, 5, 2025));
  EXPECT_EQ(ForecastOpeningRange(today).to, D(1, 5, 2026));
  EXPECT_EQ(ForecastRangeFor(true, today).to, D(31, 5, 2026));
  EXPECT_EQ(ForecastRangeFor(false, D(20, 12, 2025)).from, D(1, 1, 2026));
  EXPECT_EQ(ForecastRangeFor(false, D(20, 12, 2025)).to, D(31, 1, 2026));
  const QStringList forms = ForecastPaymentChoices();
  ASSERT_EQ(forms.size(), 10);
  EXPECT_EQ(forms[0], "  Todas las formas de pago");
  EXPECT_TRUE(forms[1].startsWith("0-Contado")) << forms[1];
}

// The chart's page: amounts in their month, the settled mark right after
// the amount, carried sums, the page break and the final totals.
TEST(DueForecastTest, PrintedChart) {
  ForecastRequest q;
  q.from = D(1, 1, 2025);
  q.to = D(31, 12, 2025);
  std::vector<ForecastRow> rows;
  for (int i = 0; i < 25; ++i) {
    ForecastRow r = Row("CLIENTE", D(10, 1 + i % 6, 2025), 1322, i + 1);
    r.code = 12;
    r.date = D(5, 12, 2024);
    r.amount = A("100.5");
    r.pending = i != 0;
    rows.push_back(r);
  }
  PageRecorder p;
  PrintForecast(p, rows, q, "TOLMO Contabilidad", "PANADERIA", D(2, 1, 2025), 2);
  ASSERT_EQ(p.pages.size(), 2u);
  const auto* title = p.Find(0, "Cuadro prevision de cobros");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->col, 148.5);
  EXPECT_EQ(title->size, 18);
  ASSERT_NE(p.Find(0, "Hoja: 1"), nullptr);
  EXPECT_EQ(p.Find(0, "Hoja: 1")->col, 277);
  EXPECT_NE(p.Find(0, "Desde fecha: 01-01-2025"), nullptr);
  EXPECT_EQ(p.Find(0, "Enero")->col, 170);
  EXPECT_EQ(p.Find(0, "Posterior")->col, 250);
  // First row: 1-A in January, settled.
  EXPECT_EQ(p.At(0, 64, 35), QStringList{"1-A"});
  EXPECT_EQ(p.At(0, 64, 170), QStringList({"100,50", "c"}));
  EXPECT_EQ(p.At(0, 69, 190), QStringList{"100,50"});  // February, open
  EXPECT_EQ(p.At(0, 89, 250), QStringList{"100,50"});  // June: later
  // 23 rows fit (64 ... 174); the carried sums at 179.
  EXPECT_EQ(p.At(0, 179, 130), QStringList{"Sumas"});
  EXPECT_EQ(p.At(0, 179, 270), QStringList{"2.311,50"});
  EXPECT_EQ(p.At(0, 189, 148.5), QStringList{"Sigue en la hoja: 2"});
  EXPECT_EQ(p.At(1, 74, 130), QStringList{"Total"});
  EXPECT_EQ(p.At(1, 74, 270), QStringList{"2.512,50"});
  EXPECT_EQ(p.At(1, 74, 170), QStringList{"502,50"});  // January: five rows of 100.50 in all
}

// Company-year 1 (2024) chained to 2 (2025); each with its invoice tables.
class ForecastBooksTest : public ::testing::Test, protected CompanyYears {
 protected:
  void SetUp() override {
    Create("PANADERIA", {2024, 2025}, {"CUENTAS", "FAC92", "FACREB", "FACVTO"});
    session.RUTAPROGRAMA = program;
    session.RUTAEMPRESA = Folder(2);
    session.NUMEMP = 2;
    session.EJERANY = 2025;
    ws.SetCompanyFolder(Folder(2));
  }
  void TearDown() override {
    ws.CLOSETABLES();
    core::SetToday(QDate());
  }
  void Issued(int n, int64_t number, const QDate& date, const char* name, const char* total, const char* pending,
              int64_t payment) {
    core::Table* t = ws.ABRIRDBF("FAC92", QString(), QStringLiteral("FAC92_%1").arg(n), "shared", Folder(n));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    EXPECT_TRUE(t->SetText("SERFAC", "A"));
    EXPECT_TRUE(t->SetNumber("NFAC", number));
    EXPECT_TRUE(t->SetDate("FFAC", date));
    EXPECT_TRUE(t->SetNumber("COD", 7));
    EXPECT_TRUE(t->SetText("CLIENTE", name));
    EXPECT_TRUE(t->SetNumber("TFAC", A(total)));
    EXPECT_TRUE(t->SetNumber("PEND", A(pending)));
    EXPECT_TRUE(t->SetNumber("FPAGO", payment));
    EXPECT_TRUE(t->SetNumber("NEMP", n));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
  }
  void Received(int n, int64_t number, const QDate& date, int64_t account, const char* name, const char* total,
                const char* pending, const std::vector<ForecastDue>& dues) {
    core::Table* t = ws.ABRIRDBF("FACREB", QString(), QStringLiteral("FACREB_%1").arg(n), "shared", Folder(n));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    EXPECT_TRUE(t->SetNumber("NREG", number));
    EXPECT_TRUE(t->SetDate("FREG", date));
    EXPECT_TRUE(t->SetNumber("CODIGO", account));
    EXPECT_TRUE(t->SetText("NOMCTA", name));
    EXPECT_TRUE(t->SetText("REF", "FRA-2025/000123"));
    EXPECT_TRUE(t->SetNumber("TFAC", A(total)));
    EXPECT_TRUE(t->SetNumber("PEND", A(pending)));
    EXPECT_TRUE(t->SetNumber("NEMP", n));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
    core::Table* v = ws.ABRIRDBF("FACVTO", QString(), QStringLiteral("FACVTO_%1").arg(n), "shared", Folder(n));
    ASSERT_NE(v, nullptr);
    for (const ForecastDue& d : dues) {
      ASSERT_TRUE(v->Append());
      EXPECT_TRUE(v->SetNumber("NREG", number));
      EXPECT_TRUE(v->SetDate("FVTO", d.due));
      EXPECT_TRUE(v->SetNumber("CODIGO", account));
      EXPECT_TRUE(v->SetNumber("IMPORTE", d.amount));
      EXPECT_TRUE(v->SetNumber("BANCO", d.bank));
      EXPECT_TRUE(v->SetNumber("NEMP", n));
      ASSERT_TRUE(v->Commit());
      v->Unlock();
    }
  }

  core::Session session;
};

// The three fiscal years around the session's are read (the next one does
// not exist); last year's instalment falling due this month lands in the
// first month column.
TEST_F(ForecastBooksTest, CollectionsOverTheFiscalYears) {
  Issued(1, 10, D(15, 11, 2024), "Horno Central", "1200", "700", 1322);
  Issued(2, 1, D(20, 1, 2025), "Bar Esquina", "60", "0", 0);
  ws.CLOSETABLES();
  ForecastRequest q;
  q.from = D(1, 1, 2025);
  q.to = D(31, 12, 2025);
  std::vector<int> years_read;
  const auto rows = BuildForecast(ws, session, q, [&](int year, int, int) { years_read.push_back(year); });
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].year, 2024);
  EXPECT_EQ(rows[0].due, D(14, 1, 2025));
  EXPECT_TRUE(rows[0].pending);
  EXPECT_EQ(ForecastColumn(q, rows[0].due), 0);
  EXPECT_EQ(rows[1].name, "Bar Esquina");
  EXPECT_FALSE(rows[1].pending);
  EXPECT_EQ(rows[2].due, D(13, 2, 2025));
  EXPECT_EQ(years_read, (std::vector<int>{2024, 2025}));
}

// Payments: due dates from FACVTO with their banks, the supplier and bank
// selections, and a year whose due-date index is missing left out.
TEST_F(ForecastBooksTest, PaymentsFromTheDueDates) {
  Received(1, 3, D(1, 12, 2024), 40000001, "Harinas del Sur", "1000", "500",
           {{D(1, 12, 2024), A("500"), 57200001}, {D(1, 1, 2025), A("500"), 57200001}});
  Received(2, 1, D(5, 2, 2025), 40000002, "Levaduras Norte", "800", "800",
           {{D(5, 3, 2025), A("400"), 57200002}, {D(5, 4, 2025), A("400"), 57200001}});
  Received(2, 2, D(6, 2, 2025), 40000001, "Harinas del Sur", "90", "0", {});
  ws.CLOSETABLES();
  struct Case {
    const char* name;
    int64_t account, bank;
    bool with_due_only;
    std::vector<std::pair<int64_t, QDate>> rows;  // registration, due
  };
  const std::vector<Case> cases = {
      {"every invoice", 0, 0, false, {{3, D(1, 1, 2025)}, {2, D(6, 2, 2025)}, {1, D(5, 3, 2025)}, {1, D(5, 4, 2025)}}},
      {"only with due dates", 0, 0, true, {{3, D(1, 1, 2025)}, {1, D(5, 3, 2025)}, {1, D(5, 4, 2025)}}},
      {"one supplier", 40000001, 0, false, {{3, D(1, 1, 2025)}, {2, D(6, 2, 2025)}}},
      {"one bank", 0, 57200001, false, {{3, D(1, 1, 2025)}, {1, D(5, 4, 2025)}}},
  };
  for (const Case& c : cases) {
    ForecastRequest q;
    q.issued = false;
    q.from = D(1, 1, 2025);
    q.to = D(31, 12, 2025);
    q.account = c.account;
    q.bank = c.bank;
    q.with_due_only = c.with_due_only;
    std::vector<std::pair<int64_t, QDate>> got;
    for (const auto& r : BuildForecast(ws, session, q)) got.emplace_back(r.number, r.due);
    EXPECT_EQ(got, c.rows) << c.name;
  }
  ForecastRequest q;
  q.issued = false;
  q.from = D(1, 1, 2025);
  q.to = D(31, 12, 2025);
  const auto rows = BuildForecast(ws, session, q);
  EXPECT_TRUE(rows[0].pending);   // 500 paid covers only the first due date
  EXPECT_EQ(rows[0].bank, 57200001);
  EXPECT_FALSE(rows[1].pending);  // cash invoice paid

  for (const QString& f : QDir(Folder(1)).entryList({"FACVTO.*", "facvto.*"}, QDir::Files))
    if (f.endsWith("CDX", Qt::CaseInsensitive)) QFile::remove(QDir(Folder(1)).filePath(f));
  std::vector<int64_t> numbers;
  for (const auto& r : BuildForecast(ws, session, q)) numbers.push_back(r.number);
  EXPECT_EQ(numbers, (std::vector<int64_t>{2, 1, 1}));
}

// The command line draws the same pages into the file kinds.
TEST_F(ForecastBooksTest, CommandLineWritesTheListings) {
  const QString cli = QDir(TOLMO_TEST_HELPER_DIR).filePath("../tools/quelvora-cli");
  if (!QFile::exists(cli)) GTEST_SKIP() << "quelvora-cli has not been built";
  Issued(1, 10, D(15, 11, 2024), "Horno Central", "1200", "700", 1322);
  Received(2, 1, D(5, 2, 2025), 40000002, "Levaduras Norte", "800", "800", {{D(5, 3, 2025), A("400"), 57200002}});
  ws.CLOSETABLES();
  struct Case {
    QStringList args;
    int status;
    const char* extension;
    const char* contains;
  };
  const QString out = QDir(program).filePath("salida");
  QDir().mkpath(out);
  const std::vector<Case> cases = {
      {{"prevision-cobros", "--desde", "01-01-2025", "--hasta", "31-12-2025", "--formato", "csv"}, 0, ".csv",
       "Horno Central"},
      {{"prevision-pagos", "--desde", "01-01-2025", "--hasta", "31-12-2025", "--listado", "--formato", "pdf"}, 0,
       ".pdf", "%PDF"},
      {{"prevision-pagos", "--desde", "01-01-2025", "--hasta", "31-12-2025", "--banco", "572.1"}, 1, nullptr, nullptr},
      {{"listado-facturas", "recibidas", "--desde", "01-01-2025", "--hasta", "31-12-2025", "--pendientes",
        "--formato", "csv"},
       0, ".csv", "Levaduras Norte"},
      {{"listado-facturas", "emitidas", "--desde", "01-01-2024", "--hasta", "31-12-2025", "--formato", "xlsx"}, 0,
       ".xlsx", "PK"},
      {{"retenciones", "--desde", "01-01-2025", "--hasta", "31-12-2025"}, 1, nullptr, nullptr},
      {{"resumen-iva", "--desde", "01-01-2025", "--hasta", "31-12-2025", "--formato", "ods"}, 0, ".ods", "PK"},
      {{"resumen-iva", "--desde", "01-01-2025", "--hasta", "31-12-2025", "--formato", "pdf"}, 0, ".pdf", "%PDF"},
      {{"prevision-cobros", "--desde", "01-01-2025", "--hasta", "31-12-2025", "--forma-pago", "9"}, 2, nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    QProcess run;
    run.start(cli, QStringList{"--carpeta", program, "--empresa", "2"} + c.args + QStringList{"--salida", out});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString what = c.args.join(' ');
    EXPECT_EQ(run.exitCode(), c.status) << what.toStdString() << run.readAllStandardError().toStdString();
    if (c.extension == nullptr) continue;
    const QString written = QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(written.endsWith(c.extension, Qt::CaseInsensitive)) << what.toStdString() << ": " << written.toStdString();
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << written.toStdString();
    EXPECT_TRUE(f.readAll().contains(c.contains)) << what.toStdString();
  }
}

// The window: its title and size, the ranges its two forms set, the request
// its controls make, and the message when nothing falls in the range.
TEST_F(ForecastBooksTest, SelectionWindow) {
  test::UiApp();
  core::SetToday(D(20, 5, 2025));
  ui::ScriptedDialogs dialogs;
  ui::ScopedDialogs installed{dialogs};
  W_Forecast issued(session, ws, true);
  EXPECT_EQ(issued.windowTitle(), "Imprimir: Cuadro prevision de cobros");
  EXPECT_EQ(issued.size(), QSize(400, 480));
  EXPECT_EQ(issued.request().from, D(1, 5, 2025));
  EXPECT_EQ(issued.request().to, D(1, 5, 2026));
  issued.findChild<QRadioButton*>("R_Tipo_2")->click();
  EXPECT_FALSE(issued.request().chart);
  EXPECT_EQ(issued.request().from, D(1, 6, 2025));
  EXPECT_EQ(issued.request().to, D(30, 6, 2025));
  issued.findChild<QComboBox*>("C_Fpago")->setCurrentIndex(3);
  issued.findChild<QRadioButton*>("R_Orden_2")->setChecked(true);
  EXPECT_EQ(issued.request().payment_form, 2);
  EXPECT_TRUE(issued.request().by_name);
  dialogs.ExpectMessage(ui::MessageKind::kInfo, "No hay datos en los parametros introducidos").Title("Informacion");
  EXPECT_FALSE(issued.Imprimir());
  dialogs.VerifyAndClear();

  W_Forecast received(session, ws, false);
  EXPECT_EQ(received.size(), QSize(400, 510));
  EXPECT_EQ(received.findChild<QComboBox*>("C_Fpago"), nullptr);
  auto* bank = received.findChild<QLineEdit*>("T_CodBan1");
  ASSERT_NE(bank, nullptr);
  bank->setText("572.2");
  EXPECT_EQ(received.request().bank, 57200002);
  EXPECT_EQ(received.findChild<QRadioButton*>("R_Orden_2")->text(), "Nombre del proveedor");
}

}  // namespace
}  // namespace tolmo::invoicing
