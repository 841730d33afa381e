// The grid services every editable grid of the program offers in its context
// menu: duplicating and deleting rows, and copying a cell, a row or the whole
// grid to the clipboard as text.
//
// A grid here is any item view over a table-shaped model (QTableWidget,
// QTableView). Cell values are read from the model's edit role; columns drawn
// by an AmountDelegate hold amounts (their plain decimal text is a number).
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

#include "storage/decimal.h"

class QAbstractItemView;
class QMenu;

namespace tolmo::reports {

// A cell value as the clipboard writes it: text unchanged; numbers written
// plainly, right-aligned like xBase's STR (integer part in 10 places) with ","
// as the decimal sign; dates "dd-mm-yyyy"; logicals "Si" / "No". An unknown
// value has no clipboard form.
struct UnknownCell {};
using CellValue = std::variant<QString, storage::Decimal, QDate, bool, UnknownCell>;

// The clipboard text of one value. An unknown value gives an empty text and
// sets `known` to false.
QString CellClipboardText(const CellValue& value, bool* known = nullptr);

// TEXTOARRAY: the clipboard text of a row, the values joined by a tab (an
// unknown value gives an empty text).
QString TEXTOARRAY(const std::vector<CellValue>& values);

// The value of cell (row, column) of `grid` as the copies see it.
CellValue GridCellValue(const QAbstractItemView* grid, int row, int column);
// Every cell of a row.
std::vector<CellValue> GridRowValues(const QAbstractItemView* grid, int row);
// The headings line and one line per row, each ended by CR LF.
QString GridTableText(const QAbstractItemView* grid);

// The context-menu items by their keys: "DUPLICAR", "ELIMINAR", "COPCELPP",
// "COPREGPP", "COPTABPP"; "TODO" stands for all of them.
inline QStringList AllGridMenuItems() {
  return {QStringLiteral("TODO")};
}

// MENU_GRID with action "MENU": adds to `menu`, in this order and only when
// `items` names them, "Duplicar", "Eliminar", a separator when either was
// added, "Copiar celda", "Copiar registro", "Copiar tabla"; each item runs
// the action below on `grid`. `column` is the column "Copiar celda"
// proposes when the grid selects whole rows.
void MENU_GRID(QAbstractItemView* grid, QMenu* menu, const QStringList& items = AllGridMenuItems(),
               int column = 0);

// MENU_GRID with one action: "Duplicar", "Eliminar", "CopiarCelda",
// "CopiarRegistro" or "CopiarTabla" (case ignored). An empty grid says "La
// tabla no tiene regitros", a grid without a current row "No se ha
// seleccionado ningun registro"; otherwise the action asks its question and
// does its work. The copies return the text put on the clipboard (empty when
// nothing was copied); the other actions return an empty text.
QString MENU_GRID(QAbstractItemView* grid, const QString& action, int column = 0);

}  // namespace tolmo::reports
