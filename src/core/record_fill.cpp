#include "core/record_fill.h"

namespace tolmo::core {

RecordFill::RecordFill(Table& table) : table_(table) {
  if (table_.is_open() && !table_.eof()) before_ = std::string(table_.cursor().table().record());
}

bool RecordFill::Undo() {
  if (before_.empty() || !table_.is_open() || table_.eof()) return false;
  return table_.cursor().table().SetRecord(before_).ok();
}

template <typename Write>
RecordFill& RecordFill::Apply(const QString& name, Write write) {
  if (!ok()) return *this;
  if (!write()) {
    refused_ = name;
    error_ = table_.last_error();
  }
  return *this;
}

RecordFill& RecordFill::Text(const QString& name, const QString& value) {
  return Apply(name, [&] { return table_.SetText(name, value); });
}

RecordFill& RecordFill::Number(const QString& name, const Amount& value) {
  return Apply(name, [&] { return table_.SetNumber(name, value); });
}

RecordFill& RecordFill::Date(const QString& name, const QDate& value) {
  return Apply(name, [&] { return table_.SetDate(name, value); });
}

RecordFill& RecordFill::Logical(const QString& name, bool value) {
  return Apply(name, [&] { return table_.SetLogical(name, value); });
}

}  // namespace tolmo::core
