// "Regenerar ficheros": the user ticks the file groups to rebuild and watches
// their progress bars while the tables are regenerated.
#pragma once

#include <QDialog>

#include "core/workspace.h"

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace tolmo::ui {

class Regfic : public QDialog {
  Q_OBJECT
 public:
  Regfic(core::Workspace& workspace, const QString& program_folder, const QString& company_folder,
         QWidget* parent = nullptr);
  ~Regfic() override;

  // Checks or clears every row ("Marcar" / "Desmarcar").
  void MarkAll(bool checked);
  // "Regenerar": regenerates the ticked rows in order. False when nothing was
  // ticked or a table stopped the run.
  bool Regenerate();

 private:
  core::Workspace& workspace_;
  QString program_folder_, company_folder_;
  std::vector<QCheckBox*> checks_;
  std::vector<QProgressBar*> bars_;
  QPushButton* regenerate_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* exit_ = nullptr;
};

// W_REGFIC: shows the window modally over `parent`.
void W_REGFIC(core::Workspace& workspace, const QString& program_folder,
              const QString& company_folder, QWidget* parent);

}  // namespace tolmo::ui
