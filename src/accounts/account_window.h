// "Subcuentas" (WinCueDat1): creating, looking at, changing and deleting the
// accounts of the current company's master CUENTAS, one record at a time.
//
// The window works in view mode (every field read-only) or edit mode (after
// "Nuevo" or "Modificar"); it holds no lock between actions. Its tables live
// in a workspace of its own, closed when the window is released.
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "accounts/account_draft.h"
#include "core/session.h"
#include "core/workspace.h"
#include "ui/window_services.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tolmo::reports {
class AmountEdit;
}
namespace tolmo::ui {
class CodposTable;
}

namespace tolmo::accounts {

// What "Mayor" and "Direccion" hand on, through the window services.
using LedgerRequest = ui::LedgerRequest;
using AddressRequest = ui::AddressRequest;

// The received-invoice VAT regimes, in the order REGIMEN counts them from 0.
const QStringList& VatRegimes();

class WinCueDat1 : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  // `session` gives the company folder, the program folder and the fiscal
  // year; it must outlive the window. "Mayor" and "Direccion" open the
  // services' ledger and address printing.
  explicit WinCueDat1(core::Session& session, const ui::WindowServices& services = {},
                      QWidget* parent = nullptr);
  ~WinCueDat1() override;

  bool editing() const { return editing_; }
  // The window's own workspace (its tables), for the pickers it opens.
  core::Workspace& workspace() { return own_; }

  // The buttons.
  void Search();          // Bt_BuscarCue
  void Ledger();          // Bt_Mayor
  void CopyToClipboard(); // Bt_CopiarDir
  void ProperCaseName();  // Bt_NomTit
  void New();             // Bt_Nuevo
  void Modify();          // Bt_Modif
  bool Save();            // Bt_Guardar
  void Cancel();          // Bt_Cancelar
  bool Delete();          // Bt_Eliminar
  void PrintAddress();    // Bt_DirImp

  // Leaving the boxes that act on leaving.
  void CodeLeft();
  void TaxIdLeft();
  void BankAccountLeft();

  // The boxes as typed.
  AccountFields Fields() const;

  // The movements report of the deletion check for `code`, and whether any
  // table names the account.
  QString MovementsReport(int64_t code, bool* used);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildForm();
  core::Table* Cuentas();
  // Loading an account: from the table when the code's value is not 0.
  void LoadAccount(bool back_to_view);
  void ClearFields(bool with_code);
  void SetEditing(bool editing);
  void RefreshCodeBox();
  void RefreshMarks();
  void RefreshGroup();
  void PostalCodeEdited();
  int64_t CodeValue() const;

  core::Session& session_;
  ui::WindowServices services_;
  core::Workspace own_;
  std::unique_ptr<ui::CodposTable> postal_codes_;
  bool editing_ = false;
  bool loading_ = false;
  // An existing account is on screen (its code box stays closed).
  bool account_loaded_ = false;

  QLineEdit *codcta_ = nullptr, *grupo_ = nullptr, *nombre_ = nullptr, *direccion_ = nullptr,
            *codpos_ = nullptr, *poblacion_ = nullptr, *provincia_ = nullptr, *pais_ = nullptr,
            *cif_ = nullptr, *telefono_ = nullptr, *fax_ = nullptr, *ctaban_ = nullptr;
  reports::AmountEdit* saldo_ = nullptr;
  QComboBox* regimen_ = nullptr;
  QLabel *regimen_label_ = nullptr, *cif_label_ = nullptr, *ctaban_label_ = nullptr;
  QPushButton *buscar_ = nullptr, *mayor_ = nullptr, *copiar_ = nullptr, *titulo_ = nullptr,
              *nuevo_ = nullptr, *modif_ = nullptr, *guardar_ = nullptr, *cancelar_ = nullptr,
              *eliminar_ = nullptr, *dirimp_ = nullptr, *salir_ = nullptr;
};

// CUEDAT: builds the maintenance window over `parent` after the closed-year
// question; null when the user does not go on. The caller shows it and keeps
// it single (an open one is brought to the front instead).
QWidget* CUEDAT(core::Session& session, const ui::WindowServices& services, QWidget* parent);

}  // namespace tolmo::accounts
