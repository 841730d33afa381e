// The remittance listings and the remittance document: "Listado remesa por
// cuenta" and "Listado remesa por concepto/importe" (the lines of every
// remittance within two dates, over every fiscal year they touch, selected
// by account, name, amount or invoice reference), and "Imprimir remesa" (one
// remittance's lines for the bank, with copies and margins, or as a
// spreadsheet).
//
// The rows are built by plain functions; the print functions draw them and
// the windows (remittance_listing_window.h) read their controls. The text
// of each cell comes from one function, so the printed page, the
// spreadsheet and the command line write the same rows.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/session.h"
#include "core/workspace.h"
#include "remittances/remittance.h"
#include "reports/office_export.h"
#include "reports/tprint.h"

namespace tolmo::remittances {

// How a listing selects its lines.
enum class ListingSelection { kAccount, kConcept, kAmount, kInvoice };

struct RemittanceListingRequest {
  ListingSelection by = ListingSelection::kAccount;
  QDate from, to;  // remittance dates (FREM)
  int64_t from_account = 0, to_account = 99999999;
  QString text;  // kConcept: part of the name; kInvoice: part of the concept
  Amount from_amount = Amount::FromInt(-9999999999LL), to_amount = Amount::FromInt(9999999999LL);
  // 1 account, 2 name, 3 invoice, 4 due date.
  int order = 1;
};

// "Listado remesa por cuenta" or "Listado remesa por concepto/importe".
QString RemittanceListingTitle(ListingSelection by);

// The lines of every REMESA of the company-years from the first date's year
// to the last date's (a year without its folder or table is skipped) that
// the request selects, in its order. An empty text selects nothing.
std::vector<RemittanceLine> BuildRemittanceListing(core::Workspace& ws, const core::Session& session,
                                                   const RemittanceListingRequest& request);

// Sorts lines by the listings' orders (`document` false: account, name and
// due date orders take the remittance date in) or the document's.
void SortRemittanceLines(std::vector<RemittanceLine>& lines, int order, bool document);

// The cells of one listing line: concept, account, name, then for kinds 3-4
// the first 9 characters of the stored bank account and the cheque number,
// else the bank account in its 24-character form and an empty cell; the due
// date "dd-mm-yyyy"; the amount (plain, two decimals).
QStringList ListingCells(const RemittanceLine& line);
// Headings of those cells.
QStringList ListingHeadings();

// The listing on the print object (portrait A4, 5 mm rows): frame, headings,
// lines every 4 mm, "Suma" at each page break, the count and total at the end.
void PrintRemittanceListing(reports::TPRINTBASE& p, const std::vector<RemittanceLine>& lines, const QString& title,
                            const QString& program_name, const QString& company, const QDate& today);

// --- The remittance document --------------------------------------------------

struct RemittanceDocument {
  RemittanceSummary summary;
  int64_t bank = 0;           // the bank subaccount
  QString bank_name;
  QString bank_account;       // its bank account, 24-character form
  std::vector<RemittanceLine> lines;  // in the chosen order
  QString title;              // "Remesa 15-REC 01-03-2026"
};

// Remittance (kind, number) of the company folder with its lines in `order`
// (1 account, 2 name, 3 invoice, 4 due date) and its bank's data. No lines
// when it has none.
RemittanceDocument BuildRemittanceDocument(core::Workspace& ws, int kind, int number, int order);

// The cells of a document line (kinds 3-4: bank account and cheque number;
// the others: the bank account and an empty cell).
QStringList DocumentCells(const RemittanceDocument& doc, const RemittanceLine& line);
QStringList DocumentHeadings(int kind);

// `copies` complete sets, each from "Hoja: 1", at margins `left`, `top`
// (millimetres), on the print object (portrait A4, 4 mm rows).
void PrintRemittanceDocument(reports::TPRINTBASE& p, const RemittanceDocument& doc, int left, int top, int copies,
                             const QString& program_name, const QString& company, const QDate& today);

// Fills the export's sheet with the document: header rows, headings, one row
// per line and the totals row with its sum formula. Rows and columns of the
// export are 1-based.
void FillRemittanceSheet(reports::SpreadsheetExport& x, const RemittanceDocument& doc, const QString& program_name,
                         const QString& company, const QDate& today);

}  // namespace tolmo::remittances
