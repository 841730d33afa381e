#include "reports/amount_edit.h"

#include <QAbstractItemModel>
#include <QRegularExpression>

namespace tolmo::reports {

QValidator::State AmountValidator::validate(QString& input, int&) const {
  QString s = input;
  s.remove(QLatin1Char(' '));
  static const QRegularExpression shape(QStringLiteral("^[+-]?[0-9.]*(,[0-9]*)?$"));
  if (!shape.match(s).hasMatch()) return Invalid;
  if (s.contains(QLatin1Char(',')) && mask_.decimals == 0) return Invalid;
  if (MaskedAmountValue(s, mask_)) return Acceptable;
  // Still being typed ("", "-", "12,"): intermediate while the digits fit.
  QString whole = s.section(QLatin1Char(','), 0, 0);
  whole.remove(QRegularExpression(QStringLiteral("[^0-9]")));
  while (whole.size() > 1 && whole.startsWith(QLatin1Char('0'))) whole.remove(0, 1);
  QString decimals = s.contains(QLatin1Char(',')) ? s.section(QLatin1Char(','), 1) : QString();
  if (whole.size() > mask_.integer_digits || decimals.size() > mask_.decimals) return Invalid;
  return Intermediate;
}

AmountEdit::AmountEdit(QWidget* parent, const AmountMask& mask) : QLineEdit(parent), mask_(mask) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setValidator(new AmountValidator(mask_, this));
  setText(MaskedAmountText(Decimal(), mask_));
  connect(this, &QLineEdit::editingFinished, this, [this] { Reformat(); });
}

Decimal AmountEdit::value() const { return MaskedAmountValue(text(), mask_).value_or(Decimal()); }

void AmountEdit::setValue(Decimal value) { setText(MaskedAmountText(value, mask_)); }

void AmountEdit::Reformat() {
  if (auto v = MaskedAmountValue(text(), mask_)) setText(MaskedAmountText(*v, mask_));
}

Decimal AmountFromVariant(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return Decimal();
  return Decimal::Parse(value.toString().toStdString()).value_or(Decimal());
}

QString AmountDelegate::displayText(const QVariant& value, const QLocale&) const {
  if (!value.isValid() || value.isNull() || value.toString().trimmed().isEmpty()) return QString();
  return MaskedAmountText(AmountFromVariant(value), mask_);
}

QWidget* AmountDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* edit = new AmountEdit(parent, mask_);
  edit->setFrame(false);
  return edit;
}

void AmountDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* edit = qobject_cast<AmountEdit*>(editor)) edit->setValue(AmountFromVariant(index.data(Qt::EditRole)));
}

void AmountDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* edit = qobject_cast<AmountEdit*>(editor))
    model->setData(index, QString::fromStdString(edit->value().ToString(mask_.decimals)), Qt::EditRole);
}

void AmountDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}

}  // namespace tolmo::reports
