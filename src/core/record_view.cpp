#include "core/record_view.h"

namespace tolmo::core {

int RecordView::FieldIndex(const QString& name) const {
  const std::string u = name.trimmed().toUpper().toStdString();
  for (size_t i = 0; i < fields_->size(); ++i)
    if ((*fields_)[i].name == u) return static_cast<int>(i);
  return -1;
}

const storage::FieldInfo* RecordView::Field(int i) const {
  return i < 0 || static_cast<size_t>(i) >= fields_->size() ? nullptr : &(*fields_)[static_cast<size_t>(i)];
}

std::string_view RecordView::Bytes(int i) const {
  const storage::FieldInfo* f = Field(i);
  if (!f || static_cast<size_t>(f->offset + f->length) > record_.size()) return {};
  return record_.substr(static_cast<size_t>(f->offset), static_cast<size_t>(f->length));
}

QString RecordView::Text(const QString& name) const { return TextFromField(Bytes(FieldIndex(name))); }

Amount RecordView::Number(const QString& name) const {
  return Amount::Parse(Bytes(FieldIndex(name))).value_or(Amount());
}

QDate RecordView::Date(const QString& name) const {
  return DateFromDbf(storage::ParseDbfDate(Bytes(FieldIndex(name))).value_or(storage::DbfDate{}));
}

bool RecordView::Logical(const QString& name) const {
  std::string_view b = Bytes(FieldIndex(name));
  return !b.empty() && (b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y');
}

QString RecordView::Display(int i) const {
  const storage::FieldInfo* f = Field(i);
  if (!f) return QString();
  std::string_view b = Bytes(i);
  switch (f->type) {
    case 'N': case 'F': {
      if (b.find_first_not_of(' ') == std::string_view::npos) return QString();
      auto v = Amount::Parse(b);
      return v ? QString::fromStdString(v->ToString(f->decimals)) : TextFromField(b).trimmed();
    }
    case 'D': {
      return DateText(DateFromDbf(storage::ParseDbfDate(b).value_or(storage::DbfDate{})));
    }
    case 'L': return (!b.empty() && (b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y'))
                         ? QStringLiteral("T") : QStringLiteral("F");
    default: return TextFromField(b);
  }
}

}  // namespace tolmo::core
