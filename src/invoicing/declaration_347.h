// The annual declaration of operations with third parties (tax form 347):
// the invoices of a date range totalled per customer and supplier, the
// parties at or above a threshold, and the two files written from them (the
// delimited columns and the tax agency's 250-character records, both named
// MOD_347.TXT in the program folder).
//
// Plain functions: the parties are built in memory from the invoice tables of
// every fiscal year the range touches; the file texts come back as bytes in
// Windows-1252, for the caller to write.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <vector>

#include "core/field_values.h"
#include "core/workspace.h"

namespace tolmo::invoicing {

using core::Amount;

enum class Declaration347Kind { kBoth, kPurchases, kSales };  // R_TipLis 1-3

struct Declaration347Options {
  QDate from;
  QDate to;
  Amount threshold;  // parties below it are left out; at it they stay
  Declaration347Kind kind = Declaration347Kind::kBoth;
  bool add_withholding = true;  // "Incrementar las retenciones"
  bool order_by_name = false;   // else by account code
};

// One declared party.
struct Party347 {
  int64_t account = 0;  // CODCTA
  QString name;         // the name of the first invoice that created the row
  QString address, postal_code, town, province, tax_id, phone, fax;  // from CUENTAS
  Amount purchases;     // DEBE
  Amount sales;         // HABER
  Amount volume;        // SALDO = purchases + sales
  bool withholding_mark = false;  // "*": the last purchase added included withholding
  bool operator==(const Party347&) const = default;
};

// Where the invoices are read: the registry's program folder and the current
// company-year (its folder holds the CUENTAS read for the addresses).
struct Declaration347Source {
  QString program_folder;
  int company = 0;        // NUMEMP
  QString company_folder; // RUTAEMPRESA
};

// The declared parties in the chosen order. Received invoices add TFAC (plus
// IMPRET when asked) to the purchases, issued invoices TFAC to the sales; a
// generic account (code ending in five zeros) gets one party per invoice
// name, any other account one party whatever the names. A year whose folder
// or invoice table is missing adds nothing.
std::vector<Party347> RECLDEC_CALCULAR(core::Workspace& workspace, const Declaration347Source& source,
                                       const Declaration347Options& options);

// The delimited file: a heading line and one line per party, each after
// CR LF, fields at their widths separated by `separator`.
QByteArray Declaration347Columns(const std::vector<Party347>& parties, const QString& separator,
                                 int fiscal_year);

// The tax agency's file: the declarant record and one record per party, each
// of 250 characters ended by CR LF. `year` is the declared year.
QByteArray Declaration347Aeat(const std::vector<Party347>& parties, int year,
                              const QString& company_tax_id, const QString& company_name);

// Tax id and name of company-year `company` from the registry in
// `program_folder` (blanks when it is not there).
struct Company347 {
  QString tax_id;
  QString name;
};
Company347 DeclarantOf(core::Workspace& workspace, const QString& program_folder, int company);

}  // namespace tolmo::invoicing
