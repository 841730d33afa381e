// "Remesas" (WinRemDat): the remittance editor. It builds remittances of
// the six kinds line by line from issued or received invoices, from
// accounts, or in one step from the due dates of issued invoices, saves and
// deletes them. The rules live in RemittanceDraft; the tables are reached
// through remittance_store.h; this class shows the draft and forwards what
// the user does.
//
// View mode shows the loaded remittance; "Nuevo" and "Modificar" enter edit
// mode, "Guardar" and "Cancelar" leave it.
//
// User-interface thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/session.h"
#include "core/workspace.h"
#include "remittances/remittance_draft.h"
#include "ui/window_services.h"

class QButtonGroup;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tolmo::reports {
class AmountEdit;
}

namespace tolmo::remittances {

// What the due-date import dialog gives back.
struct DueDateRequest {
  QDate from, to;
  int group = -1;  // payment-form group 0-8; -1 every form
};

// The lookups the editor opens. Each left empty opens the program's own
// window; tests put their answers in.
struct RemDatLookups {
  // BR_REM1 on (kind, number).
  std::function<std::optional<RemittanceSummary>(int kind, int number)> remittance;
  // The issued-invoice search on (series, number) or the customer `name`:
  // the invoice and the company-year number it belongs to.
  std::function<std::optional<std::pair<invoicing::IssuedInvoice, int>>(const QString& series, int64_t number,
                                                                          const QString& name)>
      issued;
  // The received-invoice search (any company-year) on the row's name; tests
  // answer with an invoice of the session's company-year.
  std::function<std::optional<invoicing::ReceivedInvoice>(const QString& name)> received;
  // The account lookup starting on `code`: the account chosen.
  std::function<std::optional<int64_t>(int64_t code)> account;
  // The due-date import dialog.
  std::function<std::optional<DueDateRequest>()> due_dates;
};

class WinRemDat : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 900;
  static constexpr int kHeight = 600;

  // Grid columns.
  enum Column {
    kLinea = 0,
    kConcepto,
    kCuenta,
    kNombre,
    kBanco,
    kTalon,
    kFechaVto,
    kImporte,
    kEliminar,
    kEmpresa,
    kRegistro,
    kColumns
  };

  WinRemDat(core::Session& session, core::Workspace& workspace, const ui::WindowServices& services = {},
            QWidget* parent = nullptr);
  ~WinRemDat() override;

  void SetLookups(RemDatLookups lookups) { lookups_ = std::move(lookups); }

  bool editing() const { return editing_; }
  const RemittanceDraft& draft() const { return draft_; }
  QTableWidget* grid() const { return grid_; }

  // The window's actions, as its buttons and menus run them.
  void SetKind(int kind);                  // R_SerRem
  void Search();                           // "Buscar"
  void LoadRemittance(int kind, int number);
  void NewRemittance();                    // "Nuevo"
  void Modify();                           // "Modificar"
  bool Save();                             // "Guardar"; true when stored
  void Cancel();                           // "Cancelar"
  void DeleteRemittance();                 // "Eliminar"
  void ChooseBank();                       // "Banco"
  void ShowEntry();                        // "Ver asiento"
  void ImportDueDates();                   // "Alta vencimientos"
  void AddLine();                          // "Añadir linea", keypad "+"
  void ToggleLine();                       // "Eliminar linea", "Recuperar linea"
  void AssignInvoice(int row);             // editing "Concepto"
  void AssignAccount(int row);             // editing "Cuenta"
  // A new value typed into a cell of "Banco", "Talon", "Fecha Vto" or "Importe".
  void CellTyped(int row, int column, const QString& text);
  void SelectRow(int row);
  int current_row() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildForm();
  void SetEditing(bool editing);
  void ShowHeader();
  void ShowRows();
  void ShowRow(int row);
  void ShowTotal();
  void ReadHeader();
  void KindShown();
  void CarryOver(int row);
  void TakeAccount(int row, int64_t code);
  QString AccountName(int64_t code);

  core::Session& session_;
  core::Workspace& workspace_;
  ui::WindowServices services_;
  RemDatLookups lookups_;
  RemittanceDraft draft_;
  bool editing_ = false;
  bool filling_ = false;

  QGroupBox *kinds_box_ = nullptr, *transfer_box_ = nullptr;
  QButtonGroup *kinds_ = nullptr, *transfer_ = nullptr;
  QLineEdit *numrem_ = nullptr, *codban_ = nullptr, *nomban_ = nullptr, *asiento_ = nullptr;
  QDateEdit* fecha_ = nullptr;
  reports::AmountEdit* total_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QPushButton *buscar_rem_ = nullptr, *buscar_cue_ = nullptr, *asiento_bt_ = nullptr, *alta_vto_ = nullptr;
  QPushButton *nuevo_ = nullptr, *modif_ = nullptr, *guardar_ = nullptr, *cancelar_ = nullptr,
              *eliminar_ = nullptr, *salir_ = nullptr;
};

// REMDAT: builds the editor over `parent` after the closed-year guard; null
// when the user does not go on.
QWidget* REMDAT(core::Session& session, core::Workspace& workspace, const ui::WindowServices& services,
                QWidget* parent);

}  // namespace tolmo::remittances
