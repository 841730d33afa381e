#include "invoicing/issued_invoices.h"

#include <gtest/gtest.h>

#include <QDir>

#include "core/regeneration.h"
#include "invoicing/company_years.h"
#include "invoicing/received_due_dates.h"
#include "journal/posting.h"
#include "support/qt_print.h"
#include "support/test_support.h"
#include "support/values.h"

namespace tolmo::invoicing {
namespace {

using tolmo::test::A;
using tolmo::test::D;

// A program folder whose registry chains company-year 1 (2024) to 2 (2025),
// each with its full set of invoice and journal tables; the session is on 1.
class IssuedInvoicesTest : public ::testing::Test, protected CompanyYears {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Create("ALFA", {2024, 2025}, {"CUENTAS", "APUNTES", "CIERRE", "FAC92", "COBROS"}));
    session.RUTAPROGRAMA = program;
    session.RUTAEMPRESA = Folder(1);
    session.NUMEMP = 1;
    session.EJERANY = 2024;
    session.DMA1 = D(1, 1, 2024);
    session.DMA2 = D(31, 12, 2024);
    ws.SetCompanyFolder(Folder(1));
  }
  void TearDown() override { ws.CLOSETABLES(); }

  // An invoice as the companion program writes it.
  void AddInvoice(const IssuedInvoice& f) {
    core::Table* t = ws.ABRIRDBF("FAC92", QString(), "FAC92", "shared", Folder(1));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    EXPECT_TRUE(t->SetText("SERFAC", f.series));
    EXPECT_TRUE(t->SetNumber("NFAC", f.number));
    EXPECT_TRUE(t->SetDate("FFAC", f.date));
    EXPECT_TRUE(t->SetText("CLIENTE", f.customer));
    EXPECT_TRUE(t->SetNumber("CODCTA", f.account));
    EXPECT_TRUE(t->SetNumber("BIMP", f.bands[0].base));
    EXPECT_TRUE(t->SetNumber("IVA", f.bands[0].rate));
    EXPECT_TRUE(t->SetNumber("IMPIVA", f.bands[0].vat));
    EXPECT_TRUE(t->SetNumber("RET", f.withholding_rate));
    EXPECT_TRUE(t->SetNumber("IMPRET", f.withholding));
    EXPECT_TRUE(t->SetNumber("TFAC", f.total));
    EXPECT_TRUE(t->SetNumber("PEND", f.pending));
    EXPECT_TRUE(t->SetNumber("FPAGO", f.payment_code));
    EXPECT_TRUE(t->SetText("DPAGO", "0000"));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
  }

  static IssuedInvoice Invoice125() {
    IssuedInvoice f;
    f.series = "A";
    f.number = 125;
    f.date = D(15, 12, 2024);
    f.customer = "CLIENTE UNO";
    f.account = 43000015;
    f.bands[0] = {A("100"), A("21"), A("21")};
    f.withholding_rate = A("15");
    f.withholding = A("15");
    f.total = A("106");
    f.pending = A("106");
    f.payment_code = 2232;
    return f;
  }

  IssuedInvoiceDraft LoadDraft(const QString& series = "A", int64_t number = 125) {
    IssuedInvoiceDraft d;
    auto f = LoadIssuedInvoice(ws, QString(), series, number);
    EXPECT_TRUE(f.has_value());
    if (f) d.Load(*f, LoadCollections(ws, QString(), series, number));
    return d;
  }

  struct Line {
    int64_t account;
    const char* debit;
    const char* credit;
    const char* text;
  };
  void ExpectEntry(int folder, int64_t number, const QDate& date, int company,
                   const std::vector<Line>& lines) {
    journal::JournalTarget target;
    target.folder = Folder(folder);
    const auto stored = journal::ReadEntry(ws, target, number);
    ASSERT_EQ(stored.size(), lines.size()) << "entry " << number;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(stored[i].line_number, static_cast<int>(i) + 1);
      EXPECT_EQ(stored[i].date, date) << "entry " << number;
      EXPECT_EQ(stored[i].company, company) << "entry " << number;
      EXPECT_EQ(stored[i].line.account, lines[i].account) << "entry " << number << " line " << i + 1;
      EXPECT_EQ(stored[i].line.debit, A(lines[i].debit)) << "entry " << number << " line " << i + 1;
      EXPECT_EQ(stored[i].line.credit, A(lines[i].credit)) << "entry " << number << " line " << i + 1;
      EXPECT_EQ(stored[i].line.text, QString(lines[i].text)) << "entry " << number << " line " << i + 1;
    }
  }

  Amount Saldo(int folder, int64_t account) {
    core::Table* t = ws.ABRIRDBF("CUENTAS", QString(), QStringLiteral("CTA%1").arg(folder), "shared",
                                 Folder(folder), 1);
    EXPECT_NE(t, nullptr);
    if (t == nullptr || !t->Seek(account)) return A("-999999");
    return t->Number("SALDO");
  }

  core::Session session;
};

TEST_F(IssuedInvoicesTest, SaveReloadAndDelete) {
  AddInvoice(Invoice125());
  IssuedInvoiceDraft d = LoadDraft();
  EXPECT_EQ(d.invoice().customer, QString("CLIENTE UNO"));
  EXPECT_EQ(d.invoice().payment_code, 2232);
  d.SetPaymentDays(10, 25);
  d.SetRegime(2);
  d.LeaveBase(0, A("200"));
  ASSERT_TRUE(SaveIssuedInvoice(ws, QString(), d.invoice(), session.NUMEMP).ok);
  IssuedInvoiceDraft again = LoadDraft();
  EXPECT_EQ(again.invoice().total, A("227"));
  EXPECT_EQ(again.invoice().pending, A("227"));
  EXPECT_EQ(again.invoice().day1, 10);
  EXPECT_EQ(again.invoice().day2, 25);
  EXPECT_EQ(again.invoice().regime, 2);
  EXPECT_EQ(again.invoice().company, 1);

  Collection c;
  c.date = D(20, 12, 2024);
  c.amount = A("27");
  c.bank = 57200001;
  ASSERT_TRUE(WriteCollection(ws, QString(), again.invoice(), c, 1).ok);
  EXPECT_EQ(c.due, D(20, 12, 2024));  // the later of the two dates
  ASSERT_EQ(LoadCollections(ws, QString(), "A", 125).size(), 1u);
  // A record of another invoice is refused: the grid no longer matches.
  IssuedInvoice other = again.invoice();
  other.number = 7;
  EXPECT_EQ(WriteCollection(ws, QString(), other, c, 1).message,
            QString("La base de datos esta bloqueada\nProceso cancelado"));
  EXPECT_FALSE(DeleteCollection(ws, QString(), c.recno, 7).ok);

  ASSERT_TRUE(DeleteIssuedInvoice(ws, QString(), "A", 125).ok);
  EXPECT_FALSE(LoadIssuedInvoice(ws, QString(), "A", 125).has_value());
  EXPECT_TRUE(LoadCollections(ws, QString(), "A", 125).empty());
  EXPECT_EQ(DeleteIssuedInvoice(ws, QString(), "A", 125).message, QString("No existe la factura"));
  EXPECT_EQ(SaveIssuedInvoice(ws, QString(), d.invoice(), 1).message, QString("No existe la factura"));
}

// Posted, collected in two instalments (the second in the next fiscal year)
// and posted again: the journals and balances of both years.
TEST_F(IssuedInvoicesTest, InvoiceThenCollectionsIntoBothYears) {
  AddInvoice(Invoice125());
  IssuedInvoiceDraft d = LoadDraft();
  const InvoicePostingAccounts accounts = d.DefaultPostingAccounts();
  const InvoicePostingResult posted = PostIssuedInvoice(ws, session, d, accounts, D(15, 12, 2024));
  ASSERT_TRUE(posted.ok) << posted.message.toStdString();
  EXPECT_EQ(posted.entry, 2);
  EXPECT_TRUE(posted.collections.empty());  // pending = total: the invoice alone
  ExpectEntry(1, 2, D(15, 12, 2024), 1,
              {{43000015, "106", "0", "Fac.emi.125-A;430.15"},
               {47700021, "0", "21", "Fac.emi.125-A;430.15"},
               {47510015, "15", "0", "Fac.emi.125-A;430.15"},
               {70000000, "0", "100", "Fac.emi.125-A;430.15"}});
  EXPECT_EQ(LoadDraft().invoice().entry, 2);
  // Never twice.
  EXPECT_EQ(PostIssuedInvoice(ws, session, d, accounts, D(15, 12, 2024)).message,
            QString("La factura ya esta contabilizada"));

  // Two instalments: 53 in December, 53 in January of the next year.
  for (QDate when : {D(20, 12, 2024), D(10, 1, 2025)}) {
    Collection c = d.NewCollectionDefaults(2024);
    c.date = when;
    c.amount = A("53");
    c.bank = 57200001;
    ASSERT_TRUE(WriteCollection(ws, QString(), d.invoice(), c, 1).ok);
    d.CollectionWritten(c);
    ASSERT_TRUE(WritePending(ws, QString(), "A", 125, d.invoice().pending).ok);
  }
  EXPECT_EQ(LoadDraft().invoice().pending, A("0"));

  const uint32_t first = d.collections()[0].recno, second = d.collections()[1].recno;
  const auto own_year = FindCollectionJournal(ws, session, 2024);
  ASSERT_TRUE(own_year.ok());
  const auto r1 = PostCollection(ws, d, first, own_year);
  ASSERT_TRUE(r1.ok) << r1.message.toStdString();
  EXPECT_EQ(r1.message, QString("El cobro se ha contabilizado correctamente\nEmpresa: 1\nAsiento: 3\nFecha: 20-12-2024"));
  ExpectEntry(1, 3, D(20, 12, 2024), 1,
              {{57200001, "53", "0", "Cobro fac.125-A;430.15"},
               {43000015, "0", "53", "Cobro fac.125-A;572.1"}});

  const auto next_year = FindCollectionJournal(ws, session, 2025);
  ASSERT_TRUE(next_year.ok()) << next_year.error.toStdString();
  EXPECT_EQ(next_year.company, 2);
  const auto r2 = PostCollection(ws, d, second, next_year);
  ASSERT_TRUE(r2.ok) << r2.message.toStdString();
  EXPECT_EQ(r2.entry, 2);  // the first entry of that year's journal
  ExpectEntry(2, 2, D(10, 1, 2025), 2,
              {{57200001, "53", "0", "Cobro fac.125-A;430.15"},
               {43000015, "0", "53", "Cobro fac.125-A;572.1"}});

  const auto rows = LoadCollections(ws, QString(), "A", 125);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].entry, 3);
  EXPECT_EQ(rows[0].entry_company, 1);
  EXPECT_EQ(rows[0].entry_date, D(20, 12, 2024));
  EXPECT_EQ(rows[1].entry, 2);
  EXPECT_EQ(rows[1].entry_company, 2);
  EXPECT_EQ(rows[1].entry_date, D(10, 1, 2025));
  EXPECT_EQ(PostCollection(ws, d, second, next_year).message, QString("El cobro ya esta contabilizado"));

  EXPECT_EQ(Saldo(1, 43000015), A("53"));
  EXPECT_EQ(Saldo(1, 57200001), A("53"));
  EXPECT_EQ(Saldo(1, 70000000), A("-100"));
  EXPECT_EQ(Saldo(1, 47700021), A("-21"));
  EXPECT_EQ(Saldo(1, 47510015), A("15"));
  EXPECT_EQ(Saldo(2, 43000015), A("-53"));
  EXPECT_EQ(Saldo(2, 57200001), A("53"));

  // A year the chain does not reach.
  EXPECT_FALSE(FindCollectionJournal(ws, session, 2026).ok());
}

TEST_F(IssuedInvoicesTest, CollectionsRecordedBeforePostingFollowTheInvoiceEntry) {
  AddInvoice(Invoice125());
  IssuedInvoiceDraft d = LoadDraft();
  for (const char* amount : {"50", "56"}) {
    Collection c;
    c.date = D(20, 12, 2024);
    c.due = D(15, 12, 2024);
    c.amount = A(amount);
    ASSERT_TRUE(WriteCollection(ws, QString(), d.invoice(), c, 1).ok);
    d.CollectionWritten(c);
  }
  InvoicePostingAccounts accounts = d.DefaultPostingAccounts();
  EXPECT_EQ(accounts.collection, 57000000);  // the rows have no bank: cash
  const auto posted = PostIssuedInvoice(ws, session, d, accounts, D(16, 12, 2024));
  ASSERT_TRUE(posted.ok) << posted.message.toStdString();
  ASSERT_EQ(posted.collections.size(), 2u);
  EXPECT_EQ(posted.collections[0].second, 3);
  EXPECT_EQ(posted.collections[1].second, 4);
  ExpectEntry(1, 3, D(20, 12, 2024), 1,
              {{43000015, "0", "50", "Cobro emi.125-A;430.15"},
               {57000000, "50", "0", "Cobro emi.125-A;430.15"}});
  const auto rows = LoadCollections(ws, QString(), "A", 125);
  EXPECT_EQ(rows[1].entry, 4);
  EXPECT_EQ(rows[1].entry_company, 1);
  EXPECT_EQ(Saldo(1, 43000015), A("0"));
  EXPECT_EQ(Saldo(1, 57000000), A("106"));
}

TEST_F(IssuedInvoicesTest, CollectionWithoutBankIsRefusedAndNothingWritten) {
  AddInvoice(Invoice125());
  IssuedInvoiceDraft d = LoadDraft();
  Collection c;
  c.date = D(20, 12, 2024);
  c.amount = A("106");
  ASSERT_TRUE(WriteCollection(ws, QString(), d.invoice(), c, 1).ok);
  d.CollectionWritten(c);
  const auto r = PostCollection(ws, d, c.recno, FindCollectionJournal(ws, session, 2024));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains("banco")) << r.message.toStdString();
  journal::JournalTarget target;
  EXPECT_TRUE(journal::ReadEntry(ws, target, 2).empty());
  EXPECT_EQ(LoadCollections(ws, QString(), "A", 125)[0].entry, 0);

  // A fiscal year whose folder has lost its journal.
  QFile::remove(QDir(Folder(2)).filePath("APUNTES.DBF"));
  const auto missing = FindCollectionJournal(ws, session, 2025);
  EXPECT_TRUE(missing.error.startsWith("No se ha localizado el fichero de apuntes\n"))
      << missing.error.toStdString();
}

TEST_F(IssuedInvoicesTest, ReceivedInvoiceDueDates) {
  core::RegenerationContext c;
  c.workspace = &ws;
  c.program_folder = program;
  c.company_folder = Folder(1);
  ASSERT_TRUE(core::W_REGFICCONTA("FACVTO", c));
  core::Table* t = ws.ABRIRDBF("FACVTO", QString(), "FACVTO", "shared", Folder(1), 1);
  ASSERT_NE(t, nullptr);
  struct Row {
    int64_t nreg;
    QDate due;
    int company;
  } rows[] = {{5, D(14, 2, 2024), 1}, {5, D(15, 3, 2024), 1}, {6, D(1, 2, 2024), 1}, {5, D(1, 6, 2024), 2}};
  for (const Row& r : rows) {
    ASSERT_TRUE(t->Append());
    ASSERT_TRUE(t->SetNumber("NREG", r.nreg));
    ASSERT_TRUE(t->SetDate("FVTO", r.due));
    ASSERT_TRUE(t->SetNumber("NEMP", r.company));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
  }
  EXPECT_EQ(VENCIR(ws, session, 1, 5, D(15, 1, 2024)), QString("Vto.30,60 dias"));
  EXPECT_EQ(VENCIR(ws, session, 1, 7, D(15, 1, 2024)), QString("Contado"));
  // Company-year 2 has no FACVTO.
  EXPECT_EQ(VENCIR(ws, session, 2, 5, D(15, 1, 2024)), QString("Vto."));
}

}  // namespace
}  // namespace tolmo::invoicing
