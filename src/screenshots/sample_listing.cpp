#include "screenshots/sample_listing.h"

#include "reports/amount_format.h"
#include "reports/page_frame.h"

namespace tolmo::reports {

SampleLine SampleListingLine(int i) {
  static const char* const kNames[] = {"Caja, euros", "Banco Castilla; cuenta", "Proveedores año 2024",
                                       "Clientes \"varios\"", "IVA soportado 21%", "Compras de mercaderías"};
  SampleLine line;
  line.code = QString::number(43000000 + i * 7);
  line.name = QString::fromUtf8(kNames[i % 6]) + QStringLiteral(" ") + QString::number(i + 1);
  line.debit = storage::Decimal::FromMillionths((i % 3 == 0 ? 1234567 : 250) * 10000LL + i * 10000LL);
  line.credit = storage::Decimal::FromMillionths(i % 2 == 0 ? 0 : 98765430000LL / (i + 1) * 10);
  line.credit = line.credit.Rounded(2);
  return line;
}

bool PrintSampleListing(TPRINTBASE& p, const SampleListingOptions& o) {
  p.init();
  p.setunits(QStringLiteral("MM"), 4);
  p.selprinter(o.select_printer, o.preview, false, 9, o.printer);
  if (p.lprerror) {
    p.release();
    return false;
  }
  p.begindoc(o.title);
  p.setpreviewsize(2);

  PageFrame frame;
  frame.program_name = QStringLiteral("TOLMO Contabilidad");
  frame.company = QStringLiteral("EMPRESA EN PRUEBAS (2024)");
  frame.today = o.today;
  frame.title = o.title;
  frame.headings = {{20, QStringLiteral("Codigo")},
                    {40, QStringLiteral("Nombre")},
                    {160, QStringLiteral("Debe"), QStringLiteral("R")},
                    {190, QStringLiteral("Haber"), QStringLiteral("R")}};
  frame.heading_size = 8;
  const QString font = frame.font;

  storage::Decimal debit, credit;
  auto totals = [&](const QString& label) {
    return [&, label](double row) {
      p.printdata(row, 40, label, font, 8, true);
      p.printdata(row, 160, MIL(debit, 15, 2), font, 8, true, {}, QStringLiteral("R"));
      p.printdata(row, 190, MIL(credit, 15, 2), font, 8, true, {}, QStringLiteral("R"));
    };
  };
  FramedListing pages(p, frame, o.limit);
  for (int i = 0; i < o.lines; ++i) {
    SampleLine l = SampleListingLine(i);
    double row = pages.NextLine(totals(QStringLiteral("Suma")));
    p.printdata(row, 20, l.code, font, 8);
    p.printdata(row, 40, l.name, font, 8);
    p.printdata(row, 160, MIL(l.debit, 15, 2), font, 8, false, {}, QStringLiteral("R"));
    p.printdata(row, 190, MIL(l.credit, 15, 2), font, 8, false, {}, QStringLiteral("R"));
    debit += l.debit;
    credit += l.credit;
  }
  pages.Finish(totals(QStringLiteral("Total")));
  p.enddoc();
  p.release();
  return true;
}

}  // namespace tolmo::reports
