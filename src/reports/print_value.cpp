#include "reports/print_value.h"

namespace tolmo::reports {

PrintValue PrintValue::Resolved() const {
  PrintValue v = *this;
  // A callback that keeps yielding callbacks is cut off rather than looping.
  for (int guard = 0; guard < 64 && std::holds_alternative<Callback>(v.v_); ++guard) {
    const Callback& cb = std::get<Callback>(v.v_);
    v = cb ? cb() : PrintValue();
  }
  if (std::holds_alternative<Callback>(v.v_)) return PrintValue();
  return v;
}

QString PrintValue::ToText() const {
  PrintValue r = Resolved();
  struct Visitor {
    QString operator()(std::monostate) const { return QString(); }
    QString operator()(const QString& s) const { return s; }
    QString operator()(const Number& n) const {
      return QString::fromStdString(n.value.ToString(n.decimals));
    }
    QString operator()(const QDate& d) const {
      return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QStringLiteral("  -  -    ");
    }
    QString operator()(bool b) const { return b ? QStringLiteral("T") : QStringLiteral("F"); }
    QString operator()(const Callback&) const { return QString(); }
    QString operator()(Object) const { return QStringLiteral("< Object >"); }
    QString operator()(Array) const { return QStringLiteral("< Array >"); }
  };
  return std::visit(Visitor{}, r.v_);
}

}  // namespace tolmo::reports
