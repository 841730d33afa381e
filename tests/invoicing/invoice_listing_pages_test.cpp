// The printed pages of the invoice and withholding listings: what goes
// where, the carried sums at a page break and the totals.
#include <gtest/gtest.h>

#include "invoicing/invoice_listings.h"
#include "invoicing/page_recorder.h"
#include "invoicing/withholding_listing.h"
#include "support/qt_print.h"

namespace tolmo::invoicing {
namespace {

Amount A(const char* text) { return *Amount::Parse(text); }
QDate D(int d, int m, int y) { return QDate(y, m, d); }

TEST(InvoiceListingPages, IssuedByDateCarriesItsSumsOverThePageBreak) {
  std::vector<InvoiceListingRow> rows;
  for (int i = 1; i <= 43; ++i) {
    InvoiceListingRow r;
    r.series = "A";
    r.number = i;
    r.date = D(2, 1, 2024);
    r.code = 15;
    r.name = "BAR ESQUINA";
    r.base = A("100");
    r.total = A("121");
    r.pending = i == 1 ? A("21") : Amount();
    r.payment = "Contado";
    rows.push_back(r);
  }
  InvoiceListingRequest q;
  q.from = D(1, 1, 2024);
  q.to = D(31, 12, 2024);
  PageRecorder p;
  PrintInvoiceListing(p, rows, q, "TOLMO Contabilidad", "PANADERIA", D(2, 2, 2024));
  ASSERT_EQ(p.pages.size(), 2u);
  EXPECT_EQ(p.At(0, 32, 105), QStringList{"Listado de facturas emitidas por fecha"});
  EXPECT_EQ(p.At(0, 46, 140), QStringList{"Base imp."});
  EXPECT_EQ(p.At(0, 54, 30), QStringList{"1-A"});
  EXPECT_EQ(p.At(0, 54, 32), QStringList{"02-01-24"});
  EXPECT_EQ(p.At(0, 54, 60), QStringList{"15"});
  EXPECT_EQ(p.At(0, 54, 140), QStringList{"100,00"});
  EXPECT_EQ(p.At(0, 54, 160), QStringList{"121,00"});
  EXPECT_EQ(p.At(0, 54, 162), QStringList{"Contado"});
  // 42 rows reach row 259; the sums of the page at 264.
  EXPECT_EQ(p.At(0, 259, 30), QStringList{"42-A"});
  EXPECT_EQ(p.At(0, 264, 100), QStringList{"Suma"});
  EXPECT_EQ(p.At(0, 264, 140), QStringList{"4.200,00"});
  EXPECT_EQ(p.At(0, 264, 160), QStringList{"5.082,00"});
  EXPECT_EQ(p.At(0, 269, 105), QStringList{"Sigue en la hoja: 2"});
  EXPECT_EQ(p.At(1, 20, 190), QStringList{"Hoja: 2"});
  EXPECT_EQ(p.At(1, 59, 100), QStringList{"Total"});
  EXPECT_EQ(p.At(1, 59, 160), QStringList{"5.203,00"});

  // "Total factura y Pendiente": the amounts move one column.
  q.show_pending = true;
  PageRecorder pending;
  PrintInvoiceListing(pending, rows, q, "TOLMO Contabilidad", "PANADERIA", D(2, 2, 2024));
  EXPECT_EQ(pending.At(0, 46, 160), QStringList{"Pendiente"});
  EXPECT_EQ(pending.At(0, 54, 140), QStringList{"121,00"});
  EXPECT_EQ(pending.At(0, 54, 160), QStringList{"21,00"});
  EXPECT_EQ(pending.At(1, 59, 160), QStringList{"21,00"});
}

TEST(InvoiceListingPages, WithholdingGroupsByAccount) {
  WithholdingListing l;
  auto row = [](bool issued, int64_t reg, int64_t account, const char* name, const char* base, const char* ret) {
    WithholdingRow r;
    r.issued = issued;
    r.registration = reg;
    r.date = D(3, 3, 2024);
    r.account = account;
    r.name = name;
    r.invoice = "F-1";
    r.base = A(base);
    r.rate = A("15");
    r.withholding = A(ret);
    return r;
  };
  l.rows = {row(false, 4, 41000001, "ASESORIA VEGA", "1000", "150"), row(false, 9, 41000001, "ASESORIA VEGA", "200", "30"),
            row(false, 11, 41000002, "NOTARIA SOL", "100", "15")};
  WithholdingHolder vega{"B11111111", "ASESORIA VEGA", "C/ Mayor 1", "41001", "Sevilla"};
  WithholdingHolder sol{"B22222222", "NOTARIA SOL", "C/ Sol 2", "41002", "Sevilla"};
  l.holders = {vega, vega, sol};
  PageRecorder p;
  PrintWithholdingListing(p, l, {D(1, 1, 2024), D(31, 12, 2024)}, "TOLMO Contabilidad", "PANADERIA", D(2, 2, 2024));
  ASSERT_EQ(p.pages.size(), 1u);
  EXPECT_EQ(p.At(0, 53, 20), QStringList{"B11111111"});
  EXPECT_EQ(p.At(0, 53, 150), QStringList{"41001-Sevilla"});
  EXPECT_EQ(p.At(0, 58, 20), QStringList{"Recibida"});
  EXPECT_EQ(p.At(0, 58, 43), QStringList{"4"});
  EXPECT_EQ(p.At(0, 68, 125), QStringList{"Total Cuenta"});
  EXPECT_EQ(p.At(0, 68, 165), QStringList{"1.200,00"});
  EXPECT_EQ(p.At(0, 68, 190), QStringList{"180,00"});
  EXPECT_EQ(p.At(0, 78, 20), QStringList{"B22222222"});
  EXPECT_EQ(p.At(0, 88, 190), QStringList{"15,00"});  // the second group's total
  const auto* total = p.Find(0, "Total");
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(p.At(0, total->row, 190), QStringList({"195,00"}));
}

}  // namespace
}  // namespace tolmo::invoicing
