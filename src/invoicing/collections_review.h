// Work on the settlement rows of a whole company: the review that rebuilds
// every invoice's pending amount from its collection (payment) rows, the
// grouping that moves pending balances of several invoices onto one, and the
// rows of the settlement listings across fiscal years. None of them writes
// journal entries. Plain functions returning data; the windows and the
// command line show it.
//
// User-interface thread only, like every table operation.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/session.h"
#include "core/workspace.h"
#include "invoicing/invoice_terms.h"
#include "reports/tprint.h"

namespace tolmo::invoicing {

// Issued invoices with their collections, or received ones with their payments.
enum class SettlementKind { kCollections, kPayments };

// --- Review ------------------------------------------------------------------------

// Called for every settlement row read: rows done, rows in all, and the
// invoice it belongs to ("125A", or the registration number).
using ReviewProgress = std::function<void(uint32_t done, uint32_t total, const QString& invoice)>;

struct ReviewResult {
  bool ok = false;
  QString message;     // why it did not run (the table in use ...)
  QStringList errors;  // "125A Factura inexistente" / "17 Factura inexistente"
};

// Rebuilds PEND of every invoice in `folder` as TFAC less its live
// settlement rows. A row whose invoice is missing gets a placeholder
// invoice (COD/CODIGO 99999, name "Existen cobros" / "Existen pagos" between
// asterisks) so that it shows in every listing and browse, and an error
// line. The invoice table is held exclusively and the settlement table
// locked for the whole run, so that no copy moves a pending amount or writes
// a row halfway through; when either cannot be had nothing is changed.
ReviewResult ReviewSettlements(core::Workspace& ws, const QString& folder, SettlementKind kind,
                               const ReviewProgress& progress = nullptr);

// The placeholder invoice's name: `text` centred between asterisks to 30
// characters, the odd asterisk on the right.
QString PlaceholderName(const QString& text);

// --- Grouping of pending balances -----------------------------------------------------

// One row of the grouping grid: where the invoice lives and what it shows.
struct GroupingRow {
  QString folder;      // the company folder of the invoice
  int company = 0;     // its company-year number
  uint32_t recno = 0;  // its record in FAC92 / FACREB
  QString identification;  // "125-A" / the registration number
  QDate date;
  int64_t account = 0;
  QString name;
  QString reference;   // received: the supplier invoice number
  Amount total;
  Amount pending;
};

// The row of the invoice at `recno` of `folder`'s table; nullopt when it is
// not there.
std::optional<GroupingRow> GroupingRowAt(core::Workspace& ws, SettlementKind kind,
                                         const QString& folder, int company, uint32_t recno);

struct GroupingResult {
  bool ok = false;
  QString message;  // "Saldos agrupados", or what stopped it
};

// Moves the pending amount of every row but the last onto the last (the
// target), dated `date`: the source's PEND falls by p and it gets a
// settlement row of +p "Saldo a factura <target>", the target's PEND rises by
// p and it gets a row of -p "Saldo de factura <source>". Each invoice is
// re-read under its lock, so p is its pending at that moment. Fewer than two
// rows transfer nothing.
GroupingResult TransferPendingBalances(core::Workspace& ws, SettlementKind kind,
                                       const std::vector<GroupingRow>& rows, const QDate& date);

// --- Settlement listings -------------------------------------------------------------

enum class ListingOrder { kSettlementDate, kDueDate, kName };

struct ListingRequest {
  SettlementKind kind = SettlementKind::kCollections;
  QDate from, to;
  int64_t account = 0;       // 0: every account
  QString description;       // contained in DESCRIP, case ignored; empty: any
  ListingOrder order = ListingOrder::kSettlementDate;
};

struct ListingRow {
  QString invoice;      // "125-A" / registration number
  QDate invoice_date;   // empty when the invoice is missing
  int64_t account = 0;
  QString name;
  QString reference;    // received: the supplier invoice number
  QDate date;           // FCOB / FPAG
  QString description;
  Amount amount;
  QDate due;
  int64_t bank = 0;
};

// The rows of every fiscal year from the year of `from` to that of `to`
// (each company-year found through the registry's chain from the session's
// company), in the requested order. Years without the tables are skipped.
std::vector<ListingRow> SettlementListingRows(core::Workspace& ws, const core::Session& session,
                                              const ListingRequest& request);

// "Listado de cobros de facturas emitidas" / "Listado de pagos de facturas recibidas".
QString ListingTitle(SettlementKind kind);

// Draws the listing through `p`, already started on landscape A4 in
// millimetres (selprinter done), from begindoc to release.
void DrawSettlementListing(reports::TPRINTBASE& p, const QString& company_name, const ListingRequest& request,
                           const std::vector<ListingRow>& rows, const QDate& today);
// Draws the listing on landscape A4 through `p`, from init to release;
// false when the print object could not start.
bool PrintSettlementListing(reports::TPRINTBASE& p, const QString& company_name,
                            const ListingRequest& request, const std::vector<ListingRow>& rows,
                            const QDate& today);

// The listing as a table of texts (headings first) for the spreadsheet and
// CSV outputs.
std::vector<QStringList> ListingTable(SettlementKind kind, const std::vector<ListingRow>& rows);

}  // namespace tolmo::invoicing
