// Filling a record field by field. Each field writer of Table may refuse its
// value (a character Windows-1252 cannot hold, a number wider than its field,
// a table that cannot be written), leaving the field as it was; a record
// committed after such a refusal would pass for whole while it is not. A
// RecordFill applies the fields in turn, stops at the first refusal and
// keeps it with the field's name, so that the caller takes the record back
// and says what was not written:
//
//   core::RecordFill fill(*t);
//   fill.Number("NREG", n).Text("NOMCTA", name).Date("FREG", date);
//   if (!fill.ok()) { /* cancel the append or skip the commit */ return fill.error(); }
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <string>

#include "core/table.h"

namespace tolmo::core {

class RecordFill {
 public:
  // Begins on the table's current record, as it stands (appended or locked).
  explicit RecordFill(Table& table);

  RecordFill& Text(const QString& name, const QString& value);
  RecordFill& Number(const QString& name, const Amount& value);
  RecordFill& Number(const QString& name, int64_t value) { return Number(name, Amount::FromInt(value)); }
  RecordFill& Date(const QString& name, const QDate& value);
  RecordFill& Logical(const QString& name, bool value);

  // False once a field was refused; the fields after it were not written.
  [[nodiscard]] bool ok() const { return refused_.isEmpty(); }
  // The refused field's name (empty when none).
  const QString& refused_field() const { return refused_; }
  // Why, for messages (the table's reason, naming the field); empty when
  // every field was written.
  const QString& error() const { return error_; }

  // Puts the record back as it was when the fill began, the fields written
  // before the refusal too, so that a commit or unlock that follows changes
  // nothing of it. For records that existed before; an appended one is
  // deleted instead.
  [[nodiscard]] bool Undo();

 private:
  template <typename Write>
  RecordFill& Apply(const QString& name, Write write);

  Table& table_;
  std::string before_;
  QString refused_, error_;
};

}  // namespace tolmo::core
