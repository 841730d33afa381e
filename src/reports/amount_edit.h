// Amount boxes and grid columns with the European amount mask: the user sees
// and types "." between thousands and "," before the decimals; the value is an
// exact decimal.
#pragma once

#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QValidator>

#include "reports/amount_format.h"

namespace tolmo::reports {

// Accepts what MaskedAmountValue reads; a lone sign or a text still missing its
// decimals is intermediate.
class AmountValidator : public QValidator {
  Q_OBJECT

 public:
  explicit AmountValidator(const AmountMask& mask, QObject* parent = nullptr)
      : QValidator(parent), mask_(mask) {}
  State validate(QString& input, int& pos) const override;

 private:
  AmountMask mask_;
};

// A right-aligned amount box ("9,999,999,999.99 " unless told otherwise). The
// text is shown grouped again when editing finishes.
class AmountEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit AmountEdit(QWidget* parent = nullptr, const AmountMask& mask = AmountMask::Standard());

  // The typed amount; 0 when the box is empty or not yet a number.
  Decimal value() const;
  void setValue(Decimal value);
  const AmountMask& mask() const { return mask_; }

 private:
  void Reformat();
  AmountMask mask_;
};

// A grid column of amounts. The model holds the plain decimal text
// ("-1234.5") or a number; the column shows it masked and edits it with an
// AmountEdit, writing back the plain text with the mask's decimals.
class AmountDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit AmountDelegate(QObject* parent = nullptr, const AmountMask& mask = AmountMask::Standard())
      : QStyledItemDelegate(parent), mask_(mask) {}

  QString displayText(const QVariant& value, const QLocale& locale) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  AmountMask mask_;
};

// The model's value of an amount cell as a decimal (plain text or number).
Decimal AmountFromVariant(const QVariant& value);

}  // namespace tolmo::reports
