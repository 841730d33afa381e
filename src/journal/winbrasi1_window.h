// "Consulta de asientos" (WinBRasi1, BR_ASI1): a browse of journal lines for
// finding an entry. Lines are shown in entry-number order, each entry on a
// colour of its own so that consecutive entries stand apart; the chosen
// entry's number goes back to the window that asked.
//
// It reads this program's APUNTES or CIERRE, or the journal DIARIO of the
// outside accounting package when the folder is one of its company folders.
// The browse keeps its table in a workspace of its own. User-interface thread
// only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/session.h"
#include "core/workspace.h"
#include "ui/window_services.h"

class QLineEdit;

namespace tolmo::ui {
class TableBrowse;
}

namespace tolmo::journal {

class WinBRasi1 : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 735;
  static constexpr int kHeight = 500;

  // Opens `table` of `folder` ("DIARIO" instead in the outside package's
  // folders) and starts on the first line of entry `number`, or on the last
  // line when there is none. "Duplicar asiento" runs the services' entry
  // duplication.
  WinBRasi1(const QString& folder, const QString& table, int64_t number,
            const ui::WindowServices& services = {}, QWidget* parent = nullptr);
  ~WinBRasi1() override;

  // Whether the journal could be opened; the window shows nothing otherwise.
  bool table_open() const { return table_ != nullptr; }
  bool outside_package() const { return outside_; }
  ui::TableBrowse* browse() const { return browse_; }

  // Entry number of the selected line (0 when none).
  int64_t SelectedEntry() const;
  // Moves to the first line of `number`; false (staying) when there is none.
  bool GoToEntry(int64_t number);
  // The number chosen by a double click; nullopt until then.
  std::optional<int64_t> chosen() const { return chosen_; }

  // "Copiar descripcion": the line text to the clipboard, shown in a box.
  QString CopyDescription();
  // "Duplicar asiento".
  void DuplicateEntry();

 private:
  void SearchTyped(const QString& text);
  void Choose(uint32_t recno);

  core::Workspace own_;
  ui::WindowServices services_;
  QString folder_;
  bool outside_ = false;
  core::Table* table_ = nullptr;
  ui::TableBrowse* browse_ = nullptr;
  QLineEdit* buscar_ = nullptr;
  std::optional<int64_t> chosen_;
};

// BR_ASI1: the modal browse, centred on the main window. `table` defaults to
// "APUNTES", `folder` (empty) to the session's company folder RUTAEMP. When
// `window` and `control` are given, the chosen entry's number is written into
// that control. Returns the chosen number; nullopt when the browse was closed
// without a choice.
std::optional<int64_t> BR_ASI1(const core::Session& session, const ui::WindowServices& services,
                               int64_t number, QWidget* window = nullptr,
                               const QString& control = QString(),
                               const QString& table = QStringLiteral("APUNTES"),
                               const QString& folder = QString());

}  // namespace tolmo::journal
