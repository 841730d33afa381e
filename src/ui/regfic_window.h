// "Regenerar ficheros": the user ticks the file groups to rebuild and watches
// their progress bars while the tables are regenerated.
#pragma once

#include <QDialog>

#include "core/regeneration.h"
#include "core/workspace.h"

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace tolmo::ui {

class Regfic : public QDialog {
  Q_OBJECT
 public:
  // `rebuild_balances` runs after the chart of accounts is rebuilt (when the
  // journal tables are there); null for none.
  Regfic(core::Workspace& workspace, const QString& program_folder, const QString& company_folder,
         QWidget* parent = nullptr, core::BalanceRebuild rebuild_balances = nullptr);
  ~Regfic() override;

  // Checks or clears every row ("Marcar" / "Desmarcar").
  void MarkAll(bool checked);
  // "Regenerar": regenerates the ticked rows in order. False when nothing was
  // ticked, the user kept the open windows, or a table stopped the run.
  // Windows of this copy hold tables in workspaces of their own (the
  // registry browses, the account and entry windows): they are closed first,
  // so that their tables are not taken for another user's. The registry
  // browses go without a question; for any other window (or an edit in
  // progress in "Empresas") the user is asked once.
  bool Regenerate();

 private:
  // Closes this copy's other windows; false when the user would rather keep
  // them.
  bool CloseOtherWindows();

  core::Workspace& workspace_;
  QString program_folder_, company_folder_;
  core::BalanceRebuild rebuild_balances_;
  std::vector<QCheckBox*> checks_;
  std::vector<QProgressBar*> bars_;
  QPushButton* regenerate_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* exit_ = nullptr;
};

// W_REGFIC: shows the window modally over `parent`.
void W_REGFIC(core::Workspace& workspace, const QString& program_folder,
              const QString& company_folder, QWidget* parent,
              core::BalanceRebuild rebuild_balances = nullptr);

}  // namespace tolmo::ui
