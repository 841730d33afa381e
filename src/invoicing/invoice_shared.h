// What the issued and received sides of invoicing share, private to the
// invoicing folder: table field names, the VAT bands of an invoice record,
// the arithmetic of a draft, a locked record write and the listings' font.
#pragma once

#include <QDate>
#include <QDir>
#include <QString>
#include <algorithm>

#include "core/table.h"
#include "invoicing/invoice_terms.h"
#include "invoicing/issued_invoices.h"
#include "storage/dbf.h"

namespace tolmo::invoicing::shared {

// A field or table name as the tables spell it.
inline QString F(const char* name) { return QString::fromLatin1(name); }

// Whether the table file `name` (with its extension) is in `folder`.
inline bool FileThere(const QString& folder, const QString& name) {
  return storage::DbfTable::FindFile(QDir(folder).filePath(name).toStdString()).has_value();
}

// The base and rate fields of an invoice record's three VAT bands.
inline const char* const kBandBase[] = {"BIMP", "BIMPT2", "BIMPT3"};
inline const char* const kBandRate[] = {"IVA", "IVAT2", "IVAT3"};

// The later of two dates; an invalid one counts as none.
inline QDate Later(const QDate& a, const QDate& b) {
  if (!a.isValid()) return b;
  if (!b.isValid()) return a;
  return std::max(a, b);
}
inline int64_t RoundedRate(Amount rate) { return rate.Rounded(0).IntegerPart(); }
inline Amount Percent(Amount base, Amount rate) { return MulDivRounded(base, rate, Amount::FromInt(100), 2); }

// "Linea N: ", before what is wrong with line N of an imported file.
inline QString LineText(int line) { return QStringLiteral("Linea %1: ").arg(line); }

// Writes the current record of `t` under its lock: `assign` fills the fields.
template <typename Assign>
WriteResult LockedWrite(core::Table& t, Assign assign) {
  if (!t.LockRecord()) return {false, RecordInUseMessage()};
  const bool assigned = assign(t);
  const bool committed = t.Commit();
  t.Unlock();
  if (!assigned || !committed) return {false, QStringLiteral("No se han podido guardar los datos\n") + t.last_error()};
  return {true, QString()};
}

// The listings' font.
inline const QString kFont = QStringLiteral("times new roman");

}  // namespace tolmo::invoicing::shared
