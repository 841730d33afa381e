// The VAT summary drawn for the user: its pages through the print object, its
// spreadsheet and its text document. The figures come from vat_summary.h.
//
// User-interface thread only (the exports open the files they write).
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "invoicing/vat_summary.h"
#include "reports/office_export.h"
#include "reports/tprint.h"

namespace tolmo::invoicing {

// What the frame and headers show.
struct VatSummaryHeader {
  QString program_name;  // NOMPROGRAMA
  QString company;       // NOMEMPRESA
  QDate today;
};

// The document title of the summary's outputs.
QString IvaSummaryTitle();  // "Resumen de IVA"

// Draws the text summary on portrait A4 pages on an initialised print object
// (begindoc and enddoc included): the frame's program, page, date and
// company, then the lines from row 55, 5 mm apart, in Courier 10 bold, with
// "Sigue en la hoja: " at each page break.
void PrintIvaSummary(reports::TPRINTBASE& p, const QStringList& lines, const VatSummaryHeader& header);

// Fills the summary's sheet: the header rows, the headings at row 6, the
// issued rows with their total, the received rows with theirs and the
// difference between the two totals as a formula.
void FillIvaSummarySheet(reports::SpreadsheetExport& sheet, const std::vector<VatSummaryRow>& rows, const QDate& from,
                         const QDate& to, const VatSummaryHeader& header);

// The spreadsheet (kCalc or kExcel) and the text document (kWriter or kWord)
// of the summary, written and opened. False after the target's message.
bool ExportIvaSummarySheet(reports::ExportTarget target, const std::vector<VatSummaryRow>& rows,
                           const QDate& from, const QDate& to, const VatSummaryHeader& header,
                           const QString& folder = {}, QString* written_path = nullptr);
bool ExportIvaSummaryText(reports::ExportTarget target, const QStringList& lines,
                          const VatSummaryHeader& header, const QString& folder = {},
                          QString* written_path = nullptr);

}  // namespace tolmo::invoicing
