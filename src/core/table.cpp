#include "core/table.h"

#include "core/workspace.h"
#include "storage/key_expr.h"

namespace tolmo::core {

using storage::KeyType;
using storage::Status;

Table::Table(Workspace* ws, std::unique_ptr<storage::Cursor> cursor)
    : ws_(ws), cursor_(std::move(cursor)) {}

Table::~Table() { CloseFiles(); }

void Table::CloseFiles() {
  if (!cursor_) return;
  const Status closed = cursor_->Close();
  if (!closed.ok()) last_error_ = QString::fromStdString(closed.message());
  cursor_.reset();
}

bool Table::Closed() const {
  if (cursor_) return false;
  last_error_ = QStringLiteral("El fichero %1 esta cerrado").arg(alias_);
  return true;
}

bool Table::Check(const Status& s) {
  if (s.ok()) return true;
  last_error_ = QString::fromStdString(s.message());
  return false;
}

bool Table::Fail(const QString& message) {
  last_error_ = message;
  return false;
}

int Table::Field(const QString& name) const {
  if (Closed()) return -1;
  int i = cursor_->table().FieldIndex(name.toStdString());
  if (i < 0) last_error_ = QStringLiteral("No existe el campo %1 en %2").arg(name, path_);
  return i;
}

// ---------------------------------------------------------------------------

bool Table::SeekKey(std::string_view key, bool last) {
  if (Closed()) return false;
  Check(cursor_->Seek(key, ws_->soft_seek, last));
  return cursor_->found();
}

bool Table::Seek(const QString& key, bool last) {
  if (Closed()) return false;
  if (cursor_->order_key_type() != KeyType::kCharacter) {
    GoTo(0);
    return Fail(QStringLiteral("Clave de texto en un orden que no es de texto: ") + alias_);
  }
  auto bytes = FieldFromText(key);
  if (!bytes) {
    GoTo(0);
    return Fail(QStringLiteral("Clave con caracteres no validos: ") + key);
  }
  return SeekKey(*bytes, last);
}

bool Table::Seek(const Amount& key, bool last) {
  if (Closed()) return false;
  if (cursor_->order() == 0 || cursor_->order_key_type() != KeyType::kNumeric) {
    GoTo(0);
    return Fail(QStringLiteral("Clave numerica en un orden que no es numerico: ") + alias_);
  }
  return SeekKey(storage::NumericKey(key.ToDouble()), last);
}

bool Table::Seek(const QDate& key, bool last) {
  if (Closed()) return false;
  if (cursor_->order() == 0 || cursor_->order_key_type() != KeyType::kDate) {
    GoTo(0);
    return Fail(QStringLiteral("Clave de fecha en un orden que no es de fechas: ") + alias_);
  }
  return SeekKey(storage::DateKey(storage::JulianDay(DbfFromDate(key))), last);
}

void Table::GoTop() {
  if (Closed()) return;
  Check(cursor_->GoTop());
}
void Table::GoBottom() {
  if (Closed()) return;
  Check(cursor_->GoBottom());
}
void Table::Skip(int64_t n) {
  if (Closed()) return;
  Check(cursor_->Skip(n));
}
void Table::GoTo(uint32_t recno) {
  if (Closed()) return;
  Check(cursor_->GoTo(recno));
}
bool Table::SetOrder(int n) {
  if (Closed()) return false;
  return Check(cursor_->SetOrder(n));
}

// ---------------------------------------------------------------------------

bool Table::FieldExists(const QString& name) const {
  if (Closed()) return false;
  return cursor_->table().FieldIndex(name.toStdString()) >= 0;
}

QString Table::Text(const QString& name) const {
  if (Closed()) return QString();
  int i = Field(name);
  return i < 0 ? QString() : TextFromField(cursor_->table().FieldBytes(i));
}

Amount Table::Number(const QString& name) const {
  if (Closed()) return Amount();
  int i = Field(name);
  if (i < 0) return Amount();
  return cursor_->table().Number(i).value_or(Amount());
}

QDate Table::Date(const QString& name) const {
  if (Closed()) return QDate();
  int i = Field(name);
  if (i < 0) return QDate();
  return DateFromDbf(cursor_->table().Date(i).value_or(storage::DbfDate{}));
}

bool Table::Logical(const QString& name) const {
  if (Closed()) return false;
  int i = Field(name);
  return i >= 0 && cursor_->table().Logical(i);
}

// Why field `name` refused `value` (the value as text, empty when it is not
// worth showing), in the user's words; false for the writers to return.
bool Table::FieldRefused(const QString& name, const Status& s, const QString& value) {
  switch (s.kind()) {
    case storage::ErrorKind::kInvalidArgument:
      if (!value.isEmpty())
        return Fail(QStringLiteral("El valor %1 no cabe en el campo %2 de %3").arg(value, name, alias_));
      break;
    case storage::ErrorKind::kReadOnly:
      return Fail(QStringLiteral("No se puede escribir el campo %1: el fichero %2 es de solo lectura").arg(name, alias_));
    case storage::ErrorKind::kLockViolation:
      return Fail(QStringLiteral("No se puede escribir el campo %1 de %2: registro bloqueado por otro usuario")
                      .arg(name, alias_));
    default: break;
  }
  return Fail(QStringLiteral("No se ha podido escribir el campo %1 de %2 (%3)")
                  .arg(name, alias_, QString::fromStdString(s.message())));
}

bool Table::SetText(const QString& name, const QString& value) {
  if (Closed()) return false;
  int i = Field(name);
  if (i < 0) return false;
  QString bad;
  auto bytes = FieldFromText(value, &bad);
  if (!bytes)
    return Fail(QStringLiteral("El caracter \"%1\" no se puede guardar en el campo %2").arg(bad, name));
  const Status s = cursor_->table().SetBytes(i, *bytes, /*truncate=*/true);
  return s.ok() || FieldRefused(name, s, QString());
}

bool Table::SetNumber(const QString& name, const Amount& value) {
  if (Closed()) return false;
  int i = Field(name);
  if (i < 0) return false;
  const Status s = cursor_->table().SetNumber(i, value);
  if (s.ok()) return true;
  QString text = QString::fromStdString(value.ToString(6));
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return FieldRefused(name, s, text);
}

bool Table::SetDate(const QString& name, const QDate& value) {
  if (Closed()) return false;
  int i = Field(name);
  if (i < 0) return false;
  const Status s = cursor_->table().SetDate(i, DbfFromDate(value));
  return s.ok() || FieldRefused(name, s, value.toString(QStringLiteral("dd/MM/yyyy")));
}

bool Table::SetLogical(const QString& name, bool value) {
  if (Closed()) return false;
  int i = Field(name);
  if (i < 0) return false;
  const Status s = cursor_->table().SetLogical(i, value);
  return s.ok() || FieldRefused(name, s, QString());
}

// ---------------------------------------------------------------------------

bool Table::Append() {
  if (Closed()) return false;
  Status s = cursor_->Append();
  if (!s.ok()) {
    if (s.kind() == storage::ErrorKind::kLockViolation) ws_->network_error = true;
    (void)cursor_->GoTo(0);  // end-of-table: the record lock that follows fails
    return Check(s);
  }
  return true;
}

bool Table::LockRecord() {
  if (Closed()) return false;
  if (cursor_->eof()) return Fail(QStringLiteral("No hay registro que bloquear en ") + alias_);
  Status s = cursor_->table().LockRecord();
  if (s.ok()) return true;
  if (s.kind() != storage::ErrorKind::kLockViolation) return Check(s);
  return Fail(QStringLiteral("Registro bloqueado por otro usuario en ") + alias_);
}

bool Table::LockTable() {
  if (Closed()) return false;
  Status s = cursor_->table().LockTable();
  if (s.ok()) return true;
  if (s.kind() != storage::ErrorKind::kLockViolation) return Check(s);
  return Fail(QStringLiteral("Fichero bloqueado por otro usuario: ") + alias_);
}

void Table::Unlock() {
  if (Closed()) return;
  // The locks go in any case; a failed write of the record is kept for last_error().
  (void)Check(cursor_->table().Unlock());
}
bool Table::Commit() {
  if (Closed()) return false;
  return Check(cursor_->Commit());
}
bool Table::Delete() {
  if (Closed()) return false;
  return Check(cursor_->table().Delete());
}
bool Table::Recall() {
  if (Closed()) return false;
  return Check(cursor_->table().Recall());
}
bool Table::Pack() {
  if (Closed()) return false;
  return Check(cursor_->Pack());
}

void Table::SetFilter(Condition condition) {
  if (Closed()) return;
  filter_ = condition;
  if (!condition) {
    cursor_->SetFilter(nullptr);
    return;
  }
  cursor_->SetFilter([this, condition](const storage::DbfTable&) { return condition(*this); });
}

void Table::Evaluate(const Action& action, const Condition& condition) {
  if (Closed()) return;
  for (GoTop(); !eof(); Skip(1)) {
    if (!condition || condition(*this)) action(*this);
  }
}

bool Table::Locate(const Condition& condition) {
  if (Closed()) return false;
  for (GoTop(); !eof(); Skip(1))
    if (condition(*this)) return true;
  return false;
}

storage::RecordPredicate Table::Visible(const Condition& condition) {
  // The storage copies skip deleted records themselves.
  return [this, condition](const storage::DbfTable&) {
    return (!filter_ || filter_(*this)) && (!condition || condition(*this));
  };
}

bool Table::CopyTo(const QString& path, const Condition& condition) {
  if (Closed()) return false;
  uint32_t keep = recno();
  bool ok = Check(storage::CopyTo(cursor_->table(), path.toStdString(), Visible(condition)));
  GoTo(keep);
  return ok;
}

bool Table::AppendFrom(const QString& path) {
  if (Closed()) return false;
  bool ok = Check(storage::AppendFrom(cursor_->table(), path.toStdString()));
  GoTo(cursor_->table().recno());
  return ok;
}

bool Table::SortedCopy(const QString& path, const QString& field, const Condition& condition) {
  if (Closed()) return false;
  uint32_t keep = recno();
  bool ok = Check(storage::SortedCopy(cursor_->table(), path.toStdString(), field.toStdString(),
                                      Visible(condition)));
  GoTo(keep);
  return ok;
}

}  // namespace tolmo::core
