// The small remittance company with what the posting and listing tests read
// back: account balances, journal entries, pending amounts, collections and
// payments; received invoices written straight into FACREB; and a print
// object that keeps the texts it is given.
#pragma once

#include <algorithm>

#include "invoicing/issued_invoices.h"
#include "invoicing/received_invoices.h"
#include "journal/posting.h"
#include "remittance_fixture.h"
#include "reports/tprint.h"

namespace tolmo::remittances::testing {

// Millimetre units, as the listings print.
class Recorder : public reports::TPRINTBASE {
 public:
  Recorder() { setunits(QStringLiteral("MM"), 4); }
  std::vector<reports::TextItem> texts;
  std::vector<const reports::TextItem*> With(const QString& text) const {
    std::vector<const reports::TextItem*> found;
    for (const auto& t : texts)
      if (t.text.trimmed() == text) found.push_back(&t);
    return found;
  }
  bool Has(const QString& text) const { return !With(text).empty(); }

 protected:
  void printdatax(const reports::TextItem& t) override { texts.push_back(t); }
};

class RemPostFixture : public RemittanceFixture {
 protected:
  void SetUp() override {
    RemittanceFixture::SetUp();
    AddAccount(2, 66430001, "GASTOS BANCARIOS");
  }

  Amount Balance(int company, int64_t code) {
    core::Table* t = ws.ABRIRDBF("CUENTAS", QString(), "SALDO_T", "shared", Folder(company), 1);
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return Amount();
    t->SetOrder(1);
    const Amount s = t->Seek(code) ? t->Number("SALDO") : Amount::FromInt(-999999);
    ws.Close("SALDO_T");
    return s;
  }

  std::vector<journal::StoredLine> Entry(int64_t number) {
    return journal::ReadEntry(ws, journal::JournalTarget{}, number);
  }

  Amount Pending(int company, const char* series, int64_t number) {
    const auto f = invoicing::LoadIssuedInvoice(ws, Folder(company), series, number);
    EXPECT_TRUE(f.has_value());
    return f ? f->pending : Amount();
  }

  std::vector<invoicing::Collection> Collections(int company, const char* series, int64_t number) {
    return invoicing::LoadCollections(ws, Folder(company), series, number);
  }

  std::vector<int64_t> EntryMarks(int kind, int number) {
    std::vector<int64_t> marks;
    for (const RemittanceLine& l : ReadRemittance(ws, kind, number)) marks.push_back(l.entry);
    return marks;
  }

  // A received invoice as the companion program writes it.
  void AddReceived(int company, int64_t registration, const QDate& date, int64_t account, const char* supplier,
                   const char* reference, const char* total, const char* pending) {
    core::Table* t = ws.ABRIRDBF("FACREB", QString(), "FACREB_F", "shared", Folder(company));
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Append());
    ASSERT_TRUE(t->SetNumber("NREG", registration) && t->SetDate("FREG", date) && t->SetNumber("CODIGO", account) &&
                t->SetText("NOMCTA", supplier) && t->SetText("REF", reference) && t->SetNumber("BIMP", A(total)) &&
                t->SetNumber("TFAC", A(total)) && t->SetNumber("PEND", A(pending)) && t->SetNumber("NEMP", company));
    ASSERT_TRUE(t->Commit());
    t->Unlock();
    ws.Close("FACREB_F");
  }

  // Remittance 1 of kind 1 over the three issued invoices 101-A, 102-A and
  // 7-B: dated 1 March, falling due in March and April.
  void AddThreeInvoiceRemittance() {
    AddIssued(2, "A", 101, D(10, 2, 2026), 43000001, "CLIENTE UNO", "121.00", "121.00");
    AddIssued(2, "A", 102, D(12, 2, 2026), 43000002, "CLIENTE DOS", "242.00", "242.00");
    AddIssued(2, "B", 7, D(14, 2, 2026), 43000001, "CLIENTE UNO", "60.50", "60.50");
    RemittanceLine a = Line(1, 1, 1, D(1, 3, 2026), "101-A", 43000001, "CLIENTE UNO", "121.00", D(15, 3, 2026));
    a.bank_account = "0049-1500-05-1234567890";
    a.company = 2;
    a.invoice = 101;
    RemittanceLine b = Line(1, 1, 2, D(1, 3, 2026), "102-A", 43000002, "CLIENTE DOS", "242.00", D(30, 4, 2026));
    b.bank_account = "2085-0103-92-0300731702";
    b.company = 2;
    b.invoice = 102;
    // Typed by hand: no link, found through its concept.
    RemittanceLine c = Line(1, 1, 3, D(1, 3, 2026), "Fras 3,7-B/1", 43000001, "CLIENTE UNO", "40.00", D(31, 3, 2026));
    c.bank_account = "0049-1500-05-1234567890";
    for (const RemittanceLine& l : {a, b, c}) AddLine(2, l);
  }
};

}  // namespace tolmo::remittances::testing
