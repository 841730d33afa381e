// The dialogs of the trial balances: BALSYS2 ("Balance de sumas y saldos",
// a range of codes at a level) and BALSYS1 ("Balance de sumas y saldos
// cuenta", one account month by month). Both print through the standard
// print choices or write a spreadsheet; the figures come from
// trial_balance.h and the pages from statement_listings.h.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include "core/session.h"
#include "core/workspace.h"
#include "reports/office_export.h"
#include "statements/statement_listings.h"
#include "statements/trial_balance.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QProgressBar;
class QSpinBox;

namespace tolmo::reports {
class PrintOptionsPanel;
}

namespace tolmo::statements {

// What every listing's head shows, from the session; today from the clock.
ListingHead SessionHead(const core::Session& session);

class WinBalSys2 : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 450;

  // `workspace` holds the company's tables (the session's company folder).
  WinBalSys2(const core::Session& session, core::Workspace& workspace, QWidget* parent = nullptr);
  ~WinBalSys2() override;

  reports::PrintOptionsPanel* panel() const { return panel_; }
  // The request the controls make, the code boxes rewritten at the level.
  TrialBalanceRequest Request();
  // "Imprimir" and "Hoja Calc": false when nothing was produced (no data,
  // a failure, the choice cancelled).
  bool Print();
  bool Spreadsheet(const QString& folder = {});

 private:
  // Computes the figures; nullopt after telling the user why not.
  std::optional<TrialBalance> Compute();
  TrialBalanceHeader Header() const;

  const core::Session& session_;
  core::Workspace& workspace_;
  QLineEdit* code1_ = nullptr;
  QLineEdit* code2_ = nullptr;
  QDateEdit* fec1_ = nullptr;
  QDateEdit* fec2_ = nullptr;
  QComboBox* nivel_ = nullptr;
  QComboBox* incluir_ = nullptr;
  QCheckBox* cierre_ = nullptr;
  QSpinBox* hoja_ = nullptr;
  QProgressBar* progres_ = nullptr;
  reports::PrintOptionsPanel* panel_ = nullptr;
};

class WinBalSys1 : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 270;

  WinBalSys1(const core::Session& session, core::Workspace& workspace, QWidget* parent = nullptr);
  ~WinBalSys1() override;

  reports::PrintOptionsPanel* panel() const { return panel_; }
  // T_CodCta1 changed: the name looked up (empty for an unknown code).
  void CodeChanged();
  bool Print();
  // "Hoja Calc": the Calc sheet only.
  bool Spreadsheet(const QString& folder = {});

 private:
  std::optional<AccountSummary> Compute();
  AccountSummaryHeader Header() const;

  const core::Session& session_;
  core::Workspace& workspace_;
  QLineEdit* code_ = nullptr;
  QLineEdit* name_ = nullptr;
  QProgressBar* progres_ = nullptr;
  reports::PrintOptionsPanel* panel_ = nullptr;
};

// BALSYS2 and BALSYS1: the modal dialogs over `parent`. `on_open` (may be
// null) gets the dialog before it runs.
void BALSYS2(const core::Session& session, core::Workspace& workspace, QWidget* parent,
             const std::function<void(WinBalSys2*)>& on_open = nullptr);
void BALSYS1(const core::Session& session, core::Workspace& workspace, QWidget* parent,
             const std::function<void(WinBalSys1*)>& on_open = nullptr);

// "Elija el tipo de salida": "Hoja Calculo" or "Hoja Excel"; nullopt when
// cancelled.
std::optional<reports::ExportTarget> ChooseSpreadsheet();

}  // namespace tolmo::statements
