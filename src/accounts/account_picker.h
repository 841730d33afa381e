// The account pickers every window uses to choose an account: the browse of
// the current company's accounts (BR_CUE1) and the query of the accounts of
// any company folder, also one of the outside accounting package
// (BR_TOLMOCUE), with the name lookup BUSCTATOLMO.
//
// Both show WinBRcue1, a modal browse with an incremental search box and
// "Localizar". They open their table in a workspace of their own, so the
// caller's tables keep their order and record, and close it when done.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

#include "core/workspace.h"

class QLineEdit;
class QPushButton;

namespace tolmo::ui {
class TableBrowse;
}

namespace tolmo::accounts {

class WinBRcue1 : public QDialog {
  Q_OBJECT
 public:
  // The table the browse shows: this program's CUENTAS (codes are numbers)
  // or the outside package's SUBCTA (codes are texts).
  enum class Source { kAccounts, kOutside };

  static constexpr int kWidth = 500;
  static constexpr int kPickerHeight = 460;
  static constexpr int kQueryHeight = 500;

  // `table` stays open while the window exists. A non-empty `folder` is shown
  // as a label on top (the query on another folder).
  WinBRcue1(core::Table* table, Source source, const QString& title, int height,
            const QString& folder = QString(), QWidget* parent = nullptr);

  ui::TableBrowse* browse() const { return browse_; }
  QLineEdit* search_box() const { return search_; }

  // T_BuscarNom changed: a text whose typed-code value is not 0 is sought as
  // a code in code order, any other text as a name in name order; the
  // nearest following record is shown when nothing matches exactly.
  void Search(const QString& text);
  // "Localizar": the next row after the selected one, in the current order
  // and wrapping to the first, whose name contains the search text ignoring
  // case; the starting row is tested last. "No se ha localizado ningun
  // registro" when none does. False when nothing was found or the text is
  // empty (which does nothing).
  bool Localizar();
  // Heading clicked: "Codigo" code order, "Nombre" name order.
  void SortBy(int column);
  // Chooses the selected row (double click, Enter) and closes the window.
  void Choose();

  // After the window closed: whether a row was chosen, its code (left-trimmed
  // text, plain digits for this program's accounts) and name (right-trimmed).
  bool chosen() const { return chosen_; }
  const QString& code() const { return code_; }
  const QString& name() const { return name_; }

 private:
  QString NameAt(int row) const;
  int NameOrder() const;
  void SetOrder(int order);

  core::Table* table_;
  Source source_;
  ui::TableBrowse* browse_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* localizar_ = nullptr;
  bool chosen_ = false;
  QString code_, name_;
};

// BR_CUE1: the modal picker on the current company's accounts (CUENTAS of
// `workspace`'s company folder). It starts on the account of `code` (a typed
// text or a number), or on record 1 when there is none, in name order. On a
// choice it writes the code (plain digits) into control `code_control` of
// `window` and, when `name_control` is given and exists there, the
// right-trimmed name; closing it without a choice changes nothing. True when
// an account was chosen.
bool BR_CUE1(core::Workspace& workspace, const QString& code, QWidget* window,
             const QString& code_control, const QString& name_control = QString());
bool BR_CUE1(core::Workspace& workspace, int64_t code, QWidget* window,
             const QString& code_control, const QString& name_control = QString());
// The same with the calling window found by name.
bool BR_CUE1(core::Workspace& workspace, const QString& code, const QString& window,
             const QString& code_control, const QString& name_control = QString());

// The kind of company folder a path names: one of this program's when it
// holds "TOLMO" (in any case), one of the outside package's when it holds
// "GRUPOSP", neither otherwise.
enum class FolderKind { kNone, kTolmo, kOutside };
FolderKind KindOfFolder(const QString& folder);

// BR_TOLMOCUE: the modal query "Consulta de cuentas" on the accounts of
// `folder` (CUENTAS for this program's folders, SUBCTA for the outside
// package's; each needs its table and index file). The chosen code as text
// (left-trimmed); empty when nothing was chosen, or the folder is neither
// kind or lacks the table. On a choice the code and name go into the given
// controls of `window` when they exist.
QString BR_TOLMOCUE(const QString& folder, const QString& code, QWidget* window,
                    const QString& code_control, const QString& name_control);

// BUSCTATOLMO: writes the name of account `code` of `folder` (either kind)
// into control `control` of `window`: an empty text when the code's value is
// 0; the control is left alone when the account is not found.
void BUSCTATOLMO(const QString& folder, const QString& code, QWidget* window, const QString& control);

}  // namespace tolmo::accounts
