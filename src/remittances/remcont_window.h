// "Contabilizar remesas": the remittance grids, the bank's charges and their
// account, and the three actions that carry the selected remittance into the
// books (its entry, its collections, its payments). The rules live in
// remittance_posting.h; the window asks, calls them and tells what happened.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include "core/session.h"
#include "core/workspace.h"

class QLabel;
class QLineEdit;

namespace tolmo::reports {
class AmountEdit;
}

namespace tolmo::remittances {

class RemittancePicker;

class WinRemCont : public QDialog {
  Q_OBJECT

 public:
  WinRemCont(core::Session& session, core::Workspace& workspace, QWidget* parent = nullptr);

  RemittancePicker* picker() const { return picker_; }

  // The three buttons.
  void Contabilizar();
  void AltasCobros();
  void AltasPagos();
  // "Cuenta gasto": the account lookup for the charges account.
  void BuscarCuentaGasto();
  // Leaving the charges account box: the code completed and its name shown.
  void CompletarCuentaGasto();

 private:
  // "Altas cobros" (false) or "Altas pagos" (true).
  void Record(bool payments);

  core::Session& session_;
  core::Workspace& workspace_;
  RemittancePicker* picker_ = nullptr;
  reports::AmountEdit* charges_ = nullptr;
  QLineEdit* charges_account_ = nullptr;
  QLabel* charges_name_ = nullptr;
};

// REMCONT: the modal window.
void REMCONT(core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::remittances
