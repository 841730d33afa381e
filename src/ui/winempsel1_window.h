// "Seleccionar empresa" (WinEmpSel1): the registry browse; a double click on
// a row or "Seleccionar" makes that company-year the session's.
//
// Like the registry window it keeps the registry open in a workspace of its
// own. User-interface thread only.
#pragma once

#include <QWidget>
#include <functional>

#include "core/session.h"
#include "core/workspace.h"

class QPushButton;

namespace tolmo::ui {

class TableBrowse;

class WinEmpSel1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 300;

  // After a selection `company_selected` retitles the main window and
  // releases every other window (this one too); when null,
  // SelectedCompanyWindows does it. `workspace` is the program's.
  WinEmpSel1(core::Session& session, core::Workspace& workspace,
             std::function<void()> company_selected = {}, QWidget* parent = nullptr);
  ~WinEmpSel1() override;

  bool registry_open() const { return table_ != nullptr; }
  TableBrowse* browse() const { return browse_; }

  // Selects the browse's current record in interactive mode; false when
  // there is none or it could not be selected.
  bool Select();
  bool Select(uint32_t recno);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Release();

  core::Session& session_;
  core::Workspace& workspace_;
  core::Workspace own_;
  std::function<void()> company_selected_;
  core::Table* table_ = nullptr;
  TableBrowse* browse_ = nullptr;
  QPushButton* seleccionar_ = nullptr;
  QPushButton* salir_ = nullptr;
};

// What the interactive selection does to the windows when nobody else does
// it: the dialog service's main window takes the title version text + " - "
// + NOMEMPRESA, every other visible window is closed, and pending events run.
void SelectedCompanyWindows(const core::Session& session);

// BR_EMPSEL1: builds the selection window over `parent`; null when the
// registry cannot be opened (said in a stop box). The caller shows it and
// keeps it single.
QWidget* BR_EMPSEL1(core::Session& session, core::Workspace& workspace, QWidget* parent,
                    std::function<void()> company_selected = {});

}  // namespace tolmo::ui
