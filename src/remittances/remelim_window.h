// "Eliminar remesa" (W_Imp1): the remittances of the company-year with the
// lines of the selected one; "Eliminar" asks, then deletes the remittance
// with its concept lines. Its journal entry, if any, stays.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include "core/session.h"
#include "core/workspace.h"

namespace tolmo::remittances {

class RemittancePicker;

class WinRemElim : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 900;
  static constexpr int kHeight = 380;

  WinRemElim(core::Session& session, core::Workspace& workspace, QWidget* parent = nullptr);
  RemittancePicker* picker() const { return picker_; }
  // "Eliminar": the question, the deletion and its message.
  void DeleteSelected();

 private:
  core::Workspace& workspace_;
  RemittancePicker* picker_ = nullptr;
};

// REMELIM: runs the deletion window over `parent`.
void REMELIM(core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::remittances
