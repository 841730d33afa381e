#include "reports/grid_copy.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <algorithm>

#include "reports/amount_edit.h"
#include "ui/dialogs.h"

namespace tolmo::reports {
namespace {

// xBase's STR of a number: the integer part (sign included) right-aligned in
// ten places, then the decimals the value carries.
QString XbaseStr(storage::Decimal value) {
  QString text = QString::fromStdString(value.ToString(storage::Decimal::kScaleDigits));
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  const qsizetype point = text.indexOf(QLatin1Char('.'));
  const QString whole = point < 0 ? text : text.left(point);
  const QString decimals = point < 0 ? QString() : QLatin1Char(',') + text.mid(point + 1);
  return whole.rightJustified(10, QLatin1Char(' ')) + decimals;
}

bool CheckGrid(const QAbstractItemView* grid) {
  const QAbstractItemModel* model = grid != nullptr ? grid->model() : nullptr;
  if (model == nullptr || model->rowCount() == 0) {
    ui::MsgStop(QStringLiteral("La tabla no tiene regitros"));
    return false;
  }
  if (!grid->currentIndex().isValid()) {
    ui::MsgStop(QStringLiteral("No se ha seleccionado ningun registro"));
    return false;
  }
  return true;
}

void ToClipboard(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

QStringList Headings(const QAbstractItemView* grid) {
  QStringList headings;
  const QAbstractItemModel* model = grid->model();
  for (int c = 0; c < model->columnCount(); ++c)
    headings << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  return headings;
}

void DuplicateRow(QAbstractItemView* grid) {
  if (!ui::MsgYesNo(QStringLiteral("Desea duplicar el registro activo"))) return;
  QAbstractItemModel* model = grid->model();
  const int source = grid->currentIndex().row();
  const int column = grid->currentIndex().column();
  const int target = model->rowCount();
  if (!model->insertRow(target)) return;
  for (int c = 0; c < model->columnCount(); ++c)
    model->setItemData(model->index(target, c), model->itemData(model->index(source, c)));
  grid->setCurrentIndex(model->index(target, column));
}

void DeleteRow(QAbstractItemView* grid) {
  if (!ui::MsgYesNo(QStringLiteral("Desea eliminar el registro activo"))) return;
  grid->model()->removeRow(grid->currentIndex().row());
}

QString CopyCell(QAbstractItemView* grid, int column) {
  const QModelIndex current = grid->currentIndex();
  int chosen = current.column();
  if (grid->selectionBehavior() != QAbstractItemView::SelectItems) {
    const QStringList headings = Headings(grid);
    const std::optional<int> answer = ui::Dialogs().ChooseItem(
        QStringLiteral("Copiar celda al portapapeles"), QStringLiteral("Celda"), headings,
        std::clamp(column, 0, static_cast<int>(headings.size()) - 1));
    if (!answer || *answer < 0 || *answer >= headings.size()) {
      ToClipboard(QString());
      return QString();
    }
    chosen = *answer;
  }
  bool known = true;
  const QString text = CellClipboardText(GridCellValue(grid, current.row(), chosen), &known);
  if (!known) ui::MsgStop(QStringLiteral("Formato desconocido"), QStringLiteral("error"));
  ToClipboard(text);
  return text;
}

QString CopyRow(QAbstractItemView* grid) {
  if (!ui::MsgYesNo(QStringLiteral("Desea copiar el registro activo al portapapeles"))) return QString();
  const QString text = TEXTOARRAY(GridRowValues(grid, grid->currentIndex().row()));
  ToClipboard(text);
  return text;
}

QString CopyTable(QAbstractItemView* grid) {
  if (!ui::MsgYesNo(QStringLiteral("Desea copiar la tabla al portapapeles"))) return QString();
  ui::WaitMessage wait(QStringLiteral("Copiando tabla al portapapeles"));
  const QString text = GridTableText(grid);
  ToClipboard(text);
  return text;
}

}  // namespace

QString CellClipboardText(const CellValue& value, bool* known) {
  if (known != nullptr) *known = true;
  if (const auto* text = std::get_if<QString>(&value)) return *text;
  if (const auto* number = std::get_if<storage::Decimal>(&value)) return XbaseStr(*number);
  if (const auto* date = std::get_if<QDate>(&value))
    return date->isValid() ? date->toString(QStringLiteral("dd-MM-yyyy")) : QStringLiteral("  -  -    ");
  if (const auto* logical = std::get_if<bool>(&value))
    return *logical ? QString::fromUtf8("Sí") : QStringLiteral("No");
  if (known != nullptr) *known = false;
  return QString();
}

QString TEXTOARRAY(const std::vector<CellValue>& values) {
  QStringList parts;
  for (const CellValue& v : values) parts << CellClipboardText(v);
  return parts.join(QLatin1Char('\t'));
}

CellValue GridCellValue(const QAbstractItemView* grid, int row, int column) {
  const QAbstractItemModel* model = grid != nullptr ? grid->model() : nullptr;
  if (model == nullptr) return QString();
  const QVariant v = model->index(row, column).data(Qt::EditRole);
  if (!v.isValid() || v.isNull()) return QString();
  if (qobject_cast<const AmountDelegate*>(grid->itemDelegateForColumn(column)) != nullptr) {
    if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()) return QString();
    return AmountFromVariant(v);
  }
  switch (v.typeId()) {
    case QMetaType::QString:
      return v.toString();
    case QMetaType::QDate:
      return v.toDate();
    case QMetaType::Bool:
      return v.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
      return storage::Decimal::FromInt(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      return storage::Decimal::FromInt(static_cast<int64_t>(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
      // A model that holds doubles gets them to the millionth, as the
      // amounts of the tables carry no more.
      const auto d = storage::Decimal::Parse(QString::number(v.toDouble(), 'f', 6).toStdString());
      if (d) return *d;
      return UnknownCell{};
    }
    default:
      return UnknownCell{};
  }
}

std::vector<CellValue> GridRowValues(const QAbstractItemView* grid, int row) {
  std::vector<CellValue> values;
  if (grid == nullptr || grid->model() == nullptr) return values;
  for (int c = 0; c < grid->model()->columnCount(); ++c) values.push_back(GridCellValue(grid, row, c));
  return values;
}

QString GridTableText(const QAbstractItemView* grid) {
  if (grid == nullptr || grid->model() == nullptr) return QString();
  const QLatin1String line_end("\r\n");
  QString text = Headings(grid).join(QLatin1Char('\t')) + line_end;
  for (int r = 0; r < grid->model()->rowCount(); ++r) text += TEXTOARRAY(GridRowValues(grid, r)) + line_end;
  return text;
}

void MENU_GRID(QAbstractItemView* grid, QMenu* menu, const QStringList& items, int column) {
  if (grid == nullptr || menu == nullptr) return;
  auto wanted = [&items](const char* key) {
    for (const QString& item : items) {
      const QString up = item.trimmed().toUpper();
      if (up == QLatin1String("TODO") || up == QLatin1String(key)) return true;
    }
    return false;
  };
  auto add = [&](const QString& caption, const QString& action) {
    QAction* a = menu->addAction(caption);
    QObject::connect(a, &QAction::triggered, grid, [grid, action, column] { MENU_GRID(grid, action, column); });
  };
  bool row_items = false;
  if (wanted("DUPLICAR")) {
    add(QStringLiteral("Duplicar"), QStringLiteral("Duplicar"));
    row_items = true;
  }
  if (wanted("ELIMINAR")) {
    add(QStringLiteral("Eliminar"), QStringLiteral("Eliminar"));
    row_items = true;
  }
  if (row_items) menu->addSeparator();
  if (wanted("COPCELPP")) add(QStringLiteral("Copiar celda"), QStringLiteral("CopiarCelda"));
  if (wanted("COPREGPP")) add(QStringLiteral("Copiar registro"), QStringLiteral("CopiarRegistro"));
  if (wanted("COPTABPP")) add(QStringLiteral("Copiar tabla"), QStringLiteral("CopiarTabla"));
}

QString MENU_GRID(QAbstractItemView* grid, const QString& action, int column) {
  const QString up = action.trimmed().toUpper();
  if (up == QLatin1String("MENU")) return QString();
  if (!CheckGrid(grid)) return QString();
  if (up == QLatin1String("DUPLICAR")) {
    DuplicateRow(grid);
  } else if (up == QLatin1String("ELIMINAR")) {
    DeleteRow(grid);
  } else if (up == QLatin1String("COPIARCELDA")) {
    return CopyCell(grid, column);
  } else if (up == QLatin1String("COPIARREGISTRO")) {
    return CopyRow(grid);
  } else if (up == QLatin1String("COPIARTABLA")) {
    return CopyTable(grid);
  }
  return QString();
}

}  // namespace tolmo::reports
