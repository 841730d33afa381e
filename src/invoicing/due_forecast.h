// The collection and payment forecasts (FACLVTO "Cuadro prevision de cobros",
// RECLVTO "Cuadro prevision de pagos"): the due dates of the invoices of the
// previous, current and next fiscal year that fall in a range, each marked
// settled or still open, spread over four month columns and a "later" one
// (the chart) or in a single amount column (the list).
//
// The rows are built by plain functions: one invoice's rows from its data
// (no tables), then the whole forecast from the company-years' tables. The
// drawing goes through the print object. No Qt Widgets here.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/field_values.h"
#include "core/session.h"
#include "core/workspace.h"
#include "reports/tprint.h"

namespace tolmo::invoicing {

using core::Amount;

struct ForecastRequest {
  bool issued = true;           // collections (FAC92) or payments (FACREB + FACVTO)
  bool chart = true;            // "Cuadro de vencimientos" (landscape, month columns)
  QDate from, to;               // due dates listed
  int payment_form = -1;        // issued: -1 every form, else the form digit 0-8
  bool with_due_only = false;   // "Solo con vencimiento"
  bool by_name = false;         // ordered by name (else by due date)
  int64_t bank = 0;             // received: only this bank (0 every bank)
  int64_t account = 0;          // received: only this supplier (0 every one)
};

struct ForecastRow {
  int year = 0;           // the fiscal year read
  QString series;         // issued: SERFAC
  int64_t number = 0;     // issued: NFAC; received: NREG
  QDate date;             // FFAC / FREG
  int64_t code = 0;       // issued: COD; received: the supplier account
  QString name;           // CLIENTE / NOMCTA
  QString reference;      // received: REF
  Amount total;           // TFAC
  Amount amount;          // of the due date
  QDate due;
  int64_t payment = 0;    // issued: FPAGO (0 on the on-account row)
  QString days;           // issued: DPAGO
  int64_t bank = 0;       // received: BANCO of the due date
  bool pending = true;    // still to be collected or paid
};

// What the issued forecast reads of one FAC92 record.
struct ForecastIssuedInvoice {
  int year = 0;
  QString series;
  int64_t number = 0;
  QDate date;
  int64_t code = 0;
  QString name;
  Amount total, pending, on_account;  // TFAC, PEND, ACTA
  int64_t payment = 0;                // FPAGO
  QString days;                       // DPAGO
};

// One FACVTO row of a received invoice.
struct ForecastDue {
  QDate due;
  Amount amount;
  int64_t bank = 0;
};

struct ForecastReceivedInvoice {
  int year = 0;
  int64_t number = 0;
  QDate date;
  int64_t account = 0;
  QString name, reference;
  Amount total, pending;
  std::vector<ForecastDue> dues;  // key order
};

// The rows one invoice gives for due dates in [from, to]: the cash row, the
// on-account row and the instalments (issued), or one row per due date, or
// the invoice itself when it has none and `with_due_only` is off (received).
// Due dates are settled in their order while what was collected or paid
// covers the running sum (for a credit invoice: while it is at most it).
std::vector<ForecastRow> IssuedForecastRows(const ForecastIssuedInvoice& invoice, const QDate& from, const QDate& to);
std::vector<ForecastRow> ReceivedForecastRows(const ForecastReceivedInvoice& invoice, const QDate& from,
                                              const QDate& to, bool with_due_only);

// The amounts of rows read from fiscal year `year` in the currency of
// `session_year` (pesetas before 2002, euros from then on); the settled
// marks stay as they were worked out in the invoice's own currency.
void ForecastInCurrency(std::vector<ForecastRow>& rows, int year, int session_year);

// Drops the rows the request's filters leave out and sorts the rest.
void FinishForecast(std::vector<ForecastRow>& rows, const ForecastRequest& request);

// The whole forecast of company `session.NUMEMP`, reading fiscal years
// EJERANY - 1 to EJERANY + 1 through the registry (a year without its folder
// or tables is skipped). `progress` (may be empty) hears the year being read
// and the invoice reached of that year's count.
using ForecastProgress = std::function<void(int year, int done, int count)>;
std::vector<ForecastRow> BuildForecast(core::Workspace& workspace, const core::Session& session,
                                       const ForecastRequest& request, const ForecastProgress& progress = {});

QString ForecastTitle(bool issued);

// The due-date ranges the selection window offers, from `today`: on opening
// the first day of this month to that day + 365; on choosing the chart the
// first day of this month to the last day of this month + 365; on choosing
// the list the whole of next month.
struct ForecastRange {
  QDate from, to;
};
ForecastRange ForecastOpeningRange(const QDate& today);
ForecastRange ForecastRangeFor(bool chart, const QDate& today);

// The form-of-payment choices: "  Todas las formas de pago", then each code
// 0-8 as code + "-" + its name fitted to 30. Entry k + 1 is form k.
QStringList ForecastPaymentChoices();  // "Cuadro prevision de cobros" / "... de pagos"

// The amount column of a due date: 0-3 the four months from the month of
// `request.from`, 4 "Posterior"; always 0 in the list form.
int ForecastColumn(const ForecastRequest& request, const QDate& due);
// The headings of the amount columns: four month names and "Posterior", or
// "Importe" in the list form.
QStringList ForecastAmountHeadings(const ForecastRequest& request);

// Draws the forecast (begindoc to enddoc) with amounts of `decimals` places.
void PrintForecast(reports::TPRINTBASE& p, const std::vector<ForecastRow>& rows, const ForecastRequest& request,
                   const QString& program_name, const QString& company, const QDate& today, int decimals);

}  // namespace tolmo::invoicing
