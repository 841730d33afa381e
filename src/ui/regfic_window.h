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
  // ticked or a table stopped the run. The program's own company windows
  // ("Empresas", "Seleccionar empresa") hold the registry in workspaces of
  // their own: when the registry is to be regenerated they are closed first
  // (asking before an edit in progress is given up), so that it is not
  // taken for another user's.
  bool Regenerate();

 private:
  // Closes the windows that hold the registry; false when the user would
  // rather keep an edit in progress.
  bool CloseRegistryWindows();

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
