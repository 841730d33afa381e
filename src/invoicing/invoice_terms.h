// The shared pieces of every invoice: the payment code and the due-date
// schedule computed from it (VENCI), the fitted description (VENCI_NC), the
// description of a received invoice's hand-entered due dates (VENCIR's text),
// the VAT regime names and the currency helpers.
//
// Plain functions of their arguments: no tables, no session. Callers pass the
// fiscal year (EJERANY) where rounding depends on it. Every rounding is to the
// nearest, halves away from zero, computed exactly from the operands (never
// through an intermediate rounding).
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "core/field_values.h"

namespace tolmo::invoicing {

using core::Amount;

// --- Exact rounding ----------------------------------------------------------

// a × b / c rounded half away from zero to `decimals` places (0..6), exact:
// no intermediate rounding. 0 when c is 0.
Amount MulDivRounded(Amount a, Amount b, Amount c, int decimals);

// --- Payment code ------------------------------------------------------------

// The four digits of a payment code, read from the left of its decimal text; a
// code shorter than four digits has 0 for the missing trailing digits
// (30 is d1 = 3, d2 = 0).
struct PaymentDigits {
  int form = 0;        // d1: form of payment, 0-9
  int instalments = 0; // d2: number of due dates, 0 = one payment at the invoice date
  int first = 0;       // d3: days to the first due date, in units of 15
  int step = 0;        // d4: days between due dates, in units of 15
};
PaymentDigits ReadPaymentCode(int64_t code);
// The same from the code's text ("2232", "30"); leading blanks skipped, any
// character that is not a digit counts as 0.
PaymentDigits ReadPaymentCode(const QString& text);

// Name of the form of payment d1: "Contado" ... "Contado Metalico"; "ERROR"
// for 9 and anything outside 0-9.
QString PaymentFormName(int form);

// VENCI mode 1: the description of a code ("Contado", "Transferencia 45,75 dias").
QString VENCI1(int64_t code);
// VENCI mode 2: the due date of instalment `n` (1-based) of an invoice dated
// `date` with the customer's fixed payment days (0 = none). Null for a null
// date.
QDate VENCI2(int64_t code, const QDate& date, int day1, int day2, int n);
// VENCI mode 3: the amount of instalment `n` of `amount`, rounded to
// MDA_DEC(year); the last instalment takes what the others leave, so they add
// up to the amount. 0 for a code without instalments and for n outside 1..d2.
Amount VENCI3(int64_t code, Amount amount, int n, int year);

// VENCI_NC: a description fitted into `width` characters and padded with
// blanks to it. First " dias" and what follows goes, then a name longer than
// four characters is cut to four, then the text is cut to width - 1 plus "+"
// (to width when it holds neither blank nor point).
QString VENCI_NC(const QString& text, int width = 900);
QString VENCI_NC(int64_t code, int width = 900);

// The payment-terms dialog's four option groups (form, instalments, days to
// the first, days between): the 0-based option each group selects for a
// code. A digit beyond its group's options (9, 7, 10, 10) selects the first.
std::array<int, 4> PaymentCodeOptions(int64_t code);
// The code the four selected options give: 0 when the form is "Contado",
// whatever the others show; else the number their digits write.
int64_t PaymentCodeFromOptions(const std::array<int, 4>& options);

// The two payment days of DPAGO ("ddDD"); a part that is not a number is 0.
struct PaymentDays {
  int day1 = 0;
  int day2 = 0;
};
PaymentDays PaymentDaysFromText(const QString& dpago);
// DPAGO from the two days: each as two digits with a leading zero.
QString PaymentDaysText(int day1, int day2);

// One row of an issued invoice's schedule.
struct ScheduleRow {
  int position = 0;  // 1, 2, ... ("Vto.")
  Amount amount;
  int days = 0;      // due date - invoice date
  QDate due;
};
// The schedule of an issued invoice: the amount on account (when not 0) due
// on the invoice date, then the instalments of total - on_account, or one row
// of total - on_account on the invoice date when the code has none. The rows
// always add up to `total`.
std::vector<ScheduleRow> InvoiceSchedule(int64_t code, const QDate& date, int day1, int day2,
                                         Amount on_account, Amount total, int year);

// VENCIR's text from the day counts of a received invoice's due dates, in key
// order: "Vto.30,60 dias"; "Contado" without any.
QString ReceivedDueDaysText(const std::vector<int>& days);

// --- VAT regimes ---------------------------------------------------------------

// Issued (0-4) and received (0-5) regime names, padded with blanks to 35
// characters; "Error" for a code outside the table.
QString REGIVAEMI(int code);
QString REGIVAREC(int code);
// The lists of names in code order (combo position = code + 1).
QStringList REGIVAEMI();
QStringList REGIVAREC();

// --- Currency -------------------------------------------------------------------

// Pesetas per euro.
Amount PesetasPerEuro();

QString MDA_NOM1(int year);             // "EURO" from 2002, else "PTAS"
QString MDA_NOM2(int year);             // "EUROS  " from 2002, else "PESETAS"
int MDA_DEC(int year, int extra = 0);   // 2 + extra from 2002, else extra
int MDA_SIDEC(int year);                // 1 when MDA_DEC(year) is not 0
// x / 166.386 rounded to MDA_DEC(year, extra).
Amount PTA_EURO(Amount x, int year, int extra = 0);
// x × 166.386 rounded to 0 decimals.
Amount EURO_PTA(Amount x);
// For a year from 2002: x × 166.386 rounded to `extra` decimals; else x.
Amount MDA_PTA(Amount x, int year, int extra = 0);
// For a year before 2002: x / 166.386 rounded to MDA_DEC(session_year, extra);
// else x.
Amount MDA_EURO(Amount x, int year, int session_year, int extra = 0);
// An amount of fiscal year `year` in the currency of fiscal year
// `session_year` (EJERANY).
Amount MDA_PASAR(Amount x, int year, int session_year, int extra = 0);

}  // namespace tolmo::invoicing
