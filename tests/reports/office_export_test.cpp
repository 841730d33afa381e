#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>

#include "reports/office_export.h"
#include "reports/sheet.h"
#include "reports_test_support.h"
#include "sheet_readers.h"
#include "support/test_support.h"
#include "support/values.h"

namespace tolmo::reports {
namespace {

using test::At;
using test::CellMap;
using test::FakePrintServices;
using test::ScopedPrintServices;
using test::TestDialogs;

using tolmo::test::D;

class OfficeExportTest : public ::testing::Test {
 protected:
  tolmo::test::TempFolder dir;
  FakePrintServices services;
  ScopedPrintServices installed{services};
  TestDialogs d;
  QString folder() const { return QString::fromStdString(dir.path().string()); }

  ExportHeader Header() const {
    ExportHeader h;
    h.program_name = QStringLiteral("TOLMO Contabilidad");
    h.today = QDate(2024, 3, 15);
    h.company = QStringLiteral("EMPRESA EN PRUEBAS (2024)");
    h.title = QStringLiteral("Balance de sumas y saldos");
    h.criteria = {{QStringLiteral("Desde codigo:"), QStringLiteral("10000000")},
                  {QStringLiteral("Hasta codigo:"), QStringLiteral("99999999")}};
    return h;
  }

  // A trial-balance-like export: rows 10.. with opening, debit, credit and a
  // balance formula; totals below. Returns the written file.
  QString Export(ExportTarget target, int rows) {
    SpreadsheetExport x(target, QStringLiteral("Balance de sumas y saldos"), folder());
    int progress = 0;
    x.progress = [&] { ++progress; };
    EXPECT_TRUE(x.Start());
    EXPECT_TRUE(d.dialogs.waiting());
    EXPECT_EQ(d.dialogs.wait_text(), QStringLiteral("Procesando datos del listado"));
    x.WriteHeadings(9, {"Codigo", "Nombre", "Saldo ant.", "Debe", "Haber", "Saldo"}, {3, 4, 5, 6});
    for (int i = 0; i < rows; ++i) {
      const int row = 10 + i;
      x.SetText(row, 1, QString::number(43000000 + i));
      x.SetText(row, 2, QStringLiteral("Cuenta %1").arg(i + 1));
      x.SetAmount(row, 3, D("100.10"));
      x.SetAmount(row, 4, D("1234.56") * Decimal::FromInt(i + 1));
      x.SetAmount(row, 5, D("0.01"));
      x.SetAmountFormula(row, 6, BalanceFormula(row));
      x.RowDone();
    }
    x.WriteTotals(10 + rows, 2, {3, 4, 5, 6}, 10, 10 + rows - 1);
    x.WriteHeaderBlock(Header());
    EXPECT_TRUE(x.Finish(6));
    EXPECT_EQ(progress, rows);
    EXPECT_FALSE(d.dialogs.waiting());
    return x.file_path();
  }
};

TEST_F(OfficeExportTest, ExcelWorkbookCellsFormulasFormatsAndStyles) {
  const QString file = Export(ExportTarget::kExcel, 3);
  EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Balance de sumas y saldos.xlsx"));
  EXPECT_EQ(services.opened, QStringList{file});
  QString sheet;
  CellMap c = test::ReadXlsx(file, &sheet);
  EXPECT_EQ(sheet, QStringLiteral("Listado"));
  // Header block, left-aligned; the title in size 16.
  EXPECT_EQ(c[At("A1")].text, QStringLiteral("TOLMO Contabilidad"));
  EXPECT_EQ(c[At("A2")].text, QStringLiteral("15-03-2024"));
  EXPECT_EQ(c[At("A3")].text, QStringLiteral("EMPRESA EN PRUEBAS (2024)"));
  EXPECT_EQ(c[At("A4")].text, QStringLiteral("Balance de sumas y saldos"));
  EXPECT_EQ(c[At("A4")].font_size, 16);
  EXPECT_EQ(c[At("A5")].text, QStringLiteral("Desde codigo:"));
  EXPECT_EQ(c[At("B6")].text, QStringLiteral("99999999"));
  EXPECT_EQ(c[At("B6")].align, QStringLiteral("left"));
  EXPECT_EQ(c[At("A1")].font_name, QStringLiteral("Arial"));
  EXPECT_EQ(c[At("A1")].font_size, 10);
  // Headings: bold on palette colour 36, bottom border, amounts right-aligned.
  EXPECT_TRUE(c[At("A9")].bold);
  EXPECT_EQ(c[At("A9")].background, QStringLiteral("#ffff99"));
  EXPECT_TRUE(c[At("F9")].border_bottom);
  EXPECT_EQ(c[At("D9")].align, QStringLiteral("right"));
  EXPECT_TRUE(c[At("A9")].align.isEmpty());
  // Data: texts, numbers with the amount format, the balance as a formula.
  EXPECT_EQ(c[At("A10")].text, QStringLiteral("43000000"));
  EXPECT_EQ(c[At("D11")].value, QStringLiteral("2469.12"));
  EXPECT_EQ(c[At("D11")].number_format, QStringLiteral("#,##0.00"));
  EXPECT_EQ(c[At("F11")].formula, QStringLiteral("+C11+D11-E11"));
  EXPECT_EQ(c[At("F11")].value, QStringLiteral("2569.21"));
  // Totals: "Total" right-aligned, SUM (never a localised name), palette 35.
  EXPECT_EQ(c[At("B13")].text, QStringLiteral("Total"));
  EXPECT_EQ(c[At("B13")].align, QStringLiteral("right"));
  EXPECT_EQ(c[At("D13")].formula, QStringLiteral("SUM(D10:D12)"));
  EXPECT_EQ(c[At("D13")].value, QStringLiteral("7407.36"));
  EXPECT_EQ(c[At("F13")].value, QStringLiteral("7707.63"));
  EXPECT_EQ(c[At("A13")].background, QStringLiteral("#ccffcc"));
  EXPECT_TRUE(c[At("A13")].border_top);
  EXPECT_TRUE(c[At("D13")].bold);
  EXPECT_EQ(c[At("D13")].number_format, QStringLiteral("#,##0.00"));
  const QString xml = QString::fromUtf8(test::ZipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
  EXPECT_FALSE(xml.contains(QStringLiteral("SUMA")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<col min=\"2\" max=\"2\"")));  // widths fitted
}

TEST_F(OfficeExportTest, CalcSpreadsheetHasTheSameCells) {
  const QString file = Export(ExportTarget::kCalc, 3);
  EXPECT_EQ(QFileInfo(file).suffix(), QStringLiteral("ods"));
  QString sheet;
  CellMap c = test::ReadOds(file, &sheet);
  EXPECT_EQ(sheet, QStringLiteral("Hoja1"));
  EXPECT_EQ(c[At("A1")].text, QStringLiteral("TOLMO Contabilidad"));
  EXPECT_EQ(c[At("A4")].font_size, 16);
  EXPECT_TRUE(c[At("A9")].bold);
  EXPECT_EQ(c[At("A9")].background, QStringLiteral("#ffff96"));  // AMARILLOPALIDO
  EXPECT_EQ(c[At("E9")].align, QStringLiteral("end"));
  EXPECT_EQ(c[At("D11")].type, QStringLiteral("float"));
  EXPECT_EQ(c[At("D11")].value, QStringLiteral("2469.12"));
  EXPECT_EQ(c[At("D11")].text, QStringLiteral("2.469,12"));
  EXPECT_EQ(c[At("D11")].number_format, QStringLiteral("1:2"));  // #,##0.00
  EXPECT_EQ(c[At("F12")].formula, QStringLiteral("of:=+[.C12]+[.D12]-[.E12]"));
  EXPECT_EQ(c[At("F12")].value, QStringLiteral("3803.77"));
  EXPECT_EQ(c[At("B13")].text, QStringLiteral("Total"));
  EXPECT_TRUE(c[At("B13")].align.isEmpty());
  EXPECT_EQ(c[At("E13")].formula, QStringLiteral("of:=SUM([.E10:.E12])"));
  EXPECT_EQ(c[At("E13")].value, QStringLiteral("0.03"));
  EXPECT_EQ(c[At("A13")].background, QStringLiteral("#96ff96"));  // VERDEPALIDO
  EXPECT_TRUE(c[At("A13")].bold);
  EXPECT_EQ(services.opened, QStringList{file});
}

TEST_F(OfficeExportTest, AnEmptyListingStillHasItsFrame) {
  for (ExportTarget t : {ExportTarget::kExcel, ExportTarget::kCalc}) {
    const QString file = Export(t, 0);
    CellMap c = t == ExportTarget::kExcel ? test::ReadXlsx(file) : test::ReadOds(file);
    EXPECT_EQ(c[At("A4")].text, QStringLiteral("Balance de sumas y saldos"));
    EXPECT_EQ(c[At("A9")].text, QStringLiteral("Codigo"));
    EXPECT_EQ(c[At("B10")].text, QStringLiteral("Total"));
    // A plain 0, not a sum over a range that would hold the total itself.
    for (const char* cell : {"C10", "D10", "E10", "F10"}) {
      EXPECT_EQ(c[At(cell)].value, QStringLiteral("0")) << cell;
      EXPECT_TRUE(c[At(cell)].formula.isEmpty()) << cell << ": " << c[At(cell)].formula.toStdString();
    }
  }
  // Each export gets a file of its own.
  EXPECT_EQ(services.opened.size(), 2);
}

TEST_F(OfficeExportTest, UnavailableTargetsSayWhich) {
  const std::pair<ExportTarget, const char*> cases[] = {
      {ExportTarget::kExcel, "Excel no esta disponible"},
      {ExportTarget::kCalc, "OpenOffice Calc no esta disponible"},
      {ExportTarget::kWord, "Word no esta disponible"},
      {ExportTarget::kWriter, "OpenOffice Writer no esta disponible"}};
  const QString nowhere = QDir(folder()).filePath(QStringLiteral("no/such"));
  for (const auto& [target, message] : cases) {
    d.dialogs.ExpectMessage(ui::MessageKind::kStop, message).Title("error");
    if (target == ExportTarget::kExcel || target == ExportTarget::kCalc) {
      SpreadsheetExport x(target, QStringLiteral("t"), nowhere);
      EXPECT_FALSE(x.Start());
    } else {
      EXPECT_FALSE(ExportTextDocument(target, {}, {}, nowhere));
    }
    EXPECT_FALSE(d.dialogs.waiting());
  }
  EXPECT_TRUE(services.opened.isEmpty());
}

TEST(FormulaTest, BuildersTranslationAndValues) {
  EXPECT_EQ(SumFormula(27, 10, 20), QStringLiteral("=SUM(AA10:AA20)"));
  EXPECT_EQ(BalanceFormula(5), QStringLiteral("=+C5+D5-E5"));
  EXPECT_EQ(RunningBalanceFormula(4, 5), QStringLiteral("=+F4+D5-E5"));
  EXPECT_EQ(FirstRunningBalanceFormula(5), QStringLiteral("=+D5-E5"));

  const std::pair<const char*, const char*> odf[] = {
      {"=SUM(D10:D20)", "of:=SUM([.D10:.D20])"},   {"=+C5+D5-E5", "of:=+[.C5]+[.D5]-[.E5]"},
      {"=SUM(A1,B2)", "of:=SUM([.A1];[.B2])"},     {"=LOG10(AA1)", "of:=LOG10([.AA1])"},
      {"=$B$3*2", "of:=[.$B$3]*2"}};
  for (const auto& [a1, of] : odf) EXPECT_EQ(ToOpenFormula(QString::fromLatin1(a1)), QString::fromLatin1(of));

  Sheet s;
  s.SetNumber(0, 0, D("1.5"));      // A1
  s.SetText(1, 0, QStringLiteral("x"));  // A2: text counts 0
  s.SetFormula(2, 0, QStringLiteral("=SUM(A1:A2)*2"));
  s.SetFormula(3, 0, QStringLiteral("=A3-(A1+1)/2"));
  s.SetFormula(4, 0, QStringLiteral("=A5+1"));  // circular
  s.SetFormula(5, 0, QStringLiteral("=SUMA(A1)"));
  EXPECT_EQ(s.Value(2, 0), D("3"));
  EXPECT_EQ(s.Value(3, 0), D("1.75"));
  EXPECT_FALSE(s.Value(4, 0));
  EXPECT_FALSE(s.Value(5, 0));
  EXPECT_EQ(FormatSheetNumber(D("-1234.5"), kAmountFormat), QStringLiteral("-1.234,50"));
  EXPECT_EQ(FormatSheetNumber(D("1234.5"), QStringLiteral("0.0")), QStringLiteral("1234,5"));
  EXPECT_EQ(FormatSheetNumber(D("1234.50"), QString()), QStringLiteral("1234,5"));
}

// The paragraphs of a .docx or .odt, with OpenDocument's <text:s/> expanded.
QStringList Paragraphs(const QByteArray& xml, bool odf) {
  QStringList out;
  QXmlStreamReader r(xml);
  QString current;
  bool in_paragraph = false;
  while (!r.atEnd()) {
    r.readNext();
    const QString q = r.qualifiedName().toString();
    if (r.isStartElement() && q == (odf ? QLatin1String("text:p") : QLatin1String("w:p"))) {
      in_paragraph = true;
      current.clear();
    } else if (r.isEndElement() && q == (odf ? QLatin1String("text:p") : QLatin1String("w:p"))) {
      in_paragraph = false;
      out << current;
    } else if (r.isStartElement() && q == QLatin1String("text:s")) {
      current += QString(r.attributes().value(QStringLiteral("text:c")).toInt(), QLatin1Char(' '));
    } else if (r.isCharacters() && in_paragraph) {
      current += r.text();
    }
  }
  return out;
}

TEST_F(OfficeExportTest, TextDocumentsKeepTheFixedPitchLayout) {
  TextExportHeader h{QStringLiteral("TOLMO Contabilidad"), QDate(2024, 3, 15),
                     QStringLiteral("EMPRESA EN PRUEBAS (2024)"), QStringLiteral("Resumen de IVA")};
  const QStringList grid = {QStringLiteral("Base   21,00 %   1.000,00   210,00"), QString(),
                            QStringLiteral("  dos  blancos")};
  QString docx, odt;
  ASSERT_TRUE(ExportTextDocument(ExportTarget::kWord, h, grid, folder(), &docx));
  ASSERT_TRUE(ExportTextDocument(ExportTarget::kWriter, h, grid, folder(), &odt));
  EXPECT_EQ(services.opened, (QStringList{docx, odt}));
  EXPECT_EQ(QFileInfo(docx).fileName(), QStringLiteral("Resumen de IVA.docx"));

  const QStringList word = TextDocumentLines(ExportTarget::kWord, h, grid);
  EXPECT_EQ(word[0], QStringLiteral("TOLMO Contabilidad") + QString(43, QLatin1Char(' ')) + QStringLiteral("Hoja: 1"));
  EXPECT_EQ(word[1], QStringLiteral("15-03-2024") + QString(11, QLatin1Char(' ')) +
                         QStringLiteral("EMPRESA EN PRUEBAS (2024)"));
  EXPECT_EQ(word[2], QString(21, QLatin1Char(' ')) + QStringLiteral("Resumen de IVA"));
  EXPECT_EQ(word[3], QString());
  EXPECT_EQ(word.mid(4), grid);
  const QStringList writer = TextDocumentLines(ExportTarget::kWriter, h, grid);
  EXPECT_EQ(writer[0], QStringLiteral("TOLMO Contabilidad") + QString(53, QLatin1Char(' ')) + QStringLiteral("Hoja: 1"));
  EXPECT_EQ(writer[2], QString(13, QLatin1Char(' ')) + QStringLiteral("Resumen de IVA"));

  const QByteArray word_xml = test::ZipEntry(docx, QStringLiteral("word/document.xml"));
  EXPECT_EQ(Paragraphs(word_xml, false), word);
  EXPECT_TRUE(word_xml.contains("w:ascii=\"Courier\""));
  EXPECT_TRUE(word_xml.contains("<w:b/>"));
  EXPECT_TRUE(word_xml.contains("<w:sz w:val=\"20\"/>"));
  EXPECT_TRUE(test::ZipMembers(docx).contains(QStringLiteral("[Content_Types].xml")));

  const QByteArray odt_xml = test::ZipEntry(odt, QStringLiteral("content.xml"));
  EXPECT_EQ(Paragraphs(odt_xml, true), writer);
  EXPECT_TRUE(odt_xml.contains("fo:font-size=\"16pt\""));
  EXPECT_TRUE(odt_xml.contains("fo:font-weight=\"bold\""));
  EXPECT_EQ(test::ZipEntry(odt, QStringLiteral("mimetype")), QByteArray("application/vnd.oasis.opendocument.text"));
}

}  // namespace
}  // namespace tolmo::reports
