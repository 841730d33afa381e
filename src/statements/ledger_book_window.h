// The ledger book dialog BALMAY2 ("Imprimir: Libro mayor de subcuentas"):
// a code range, two dates, the closing-period lines to add, the listing's
// date and first page number. The book is drawn one account at a time, with
// the code being printed shown under a progress bar; "Salir" stops a run in
// progress.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <functional>

#include "core/session.h"
#include "core/workspace.h"
#include "statements/ledger_book.h"
#include "statements/statement_listings.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;

namespace tolmo::reports {
class PrintOptionsPanel;
}

namespace tolmo::statements {

class WinBalMay2 : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 420;

  WinBalMay2(const core::Session& session, core::Workspace& workspace, QWidget* parent = nullptr);
  ~WinBalMay2() override;

  reports::PrintOptionsPanel* panel() const { return panel_; }
  LedgerBookRequest Request() const;
  // "Imprimir": false when nothing was printed (no account, no output,
  // cancelled).
  bool Print();
  bool running() const { return running_; }
  // Called after each account of a run (tests stop a run from here).
  std::function<void(int done, int total)> on_progress;

  void reject() override;

 private:
  const core::Session& session_;
  core::Workspace& workspace_;
  QLineEdit* code1_ = nullptr;
  QLineEdit* code2_ = nullptr;
  QDateEdit* fec1_ = nullptr;
  QDateEdit* fec2_ = nullptr;
  QComboBox* cierre_ = nullptr;
  QDateEdit* feclis_ = nullptr;
  QSpinBox* pagini_ = nullptr;
  QLabel* progres_label_ = nullptr;
  QProgressBar* progres_ = nullptr;
  reports::PrintOptionsPanel* panel_ = nullptr;
  bool running_ = false;
  bool cancelled_ = false;
};

// BALMAY2: the modal dialog over `parent`.
void BALMAY2(const core::Session& session, core::Workspace& workspace, QWidget* parent,
             const std::function<void(WinBalMay2*)>& on_open = nullptr);

}  // namespace tolmo::statements
