// Typed reading of a record buffer that is not the table's current record
// (rows of a browse, records of a scan). Same conversions as Table.
#pragma once

#include <QDate>
#include <QString>
#include <string_view>
#include <vector>

#include "core/field_values.h"
#include "storage/dbf.h"

namespace tolmo::core {

class RecordView {
 public:
  RecordView(const std::vector<storage::FieldInfo>* fields, std::string_view record, uint32_t recno)
      : fields_(fields), record_(record), recno_(recno) {}

  uint32_t recno() const { return recno_; }
  bool deleted() const { return !record_.empty() && record_[0] == '*'; }
  int FieldIndex(const QString& name) const;
  const storage::FieldInfo* Field(int index) const;
  std::string_view Bytes(int index) const;

  QString Text(const QString& name) const;
  Amount Number(const QString& name) const;
  int64_t Integer(const QString& name) const { return Number(name).IntegerPart(); }
  QDate Date(const QString& name) const;
  bool Logical(const QString& name) const;
  // The field as a browse shows it by default: texts trimmed, numbers with
  // their declared decimals, dates "dd-mm-yyyy", logicals "T"/"F".
  QString Display(int index) const;

 private:
  const std::vector<storage::FieldInfo>* fields_;
  std::string_view record_;
  uint32_t recno_;
};

}  // namespace tolmo::core
