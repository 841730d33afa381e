// "Empresas" (WinBRemp1): the company registry window. A browse of EMPRESA
// with the chosen record's data below it; the data is edited after
// "Modificar" and written back by "Guardar" under the record lock. "Nueva"
// opens the next fiscal year of the selected company or an empty company.
//
// The window keeps the registry open in a workspace of its own, so that
// tables other windows close or regenerate never pull it from under the
// browse; it lets go of it while a process needs the registry for itself.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/session.h"
#include "core/workspace.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tolmo::ui {

class TableBrowse;
class CodposTable;
struct BrowseColumn;

// The registry browse both company windows show: "Codigo", "Empresa",
// "Ejercicio", "cierre", "Ruta".
std::vector<BrowseColumn> CompanyBrowseColumns();

class WinBRemp1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  // `open_next_year` runs the new-fiscal-year process for the session's
  // company; while it is null "Aperturar" opens EMPAPE's window.
  // `workspace` is the program's: company processes run there.
  WinBRemp1(core::Session& session, core::Workspace& workspace,
            std::function<void()> open_next_year = {}, QWidget* parent = nullptr);
  ~WinBRemp1() override;

  // Whether the registry could be opened; the window is useless otherwise.
  bool registry_open() const { return table_ != nullptr; }
  bool editing() const { return editing_; }
  TableBrowse* browse() const { return browse_; }

  // The buttons' actions.
  void Modify();
  bool Save();
  void Cancel();
  void New();
  void CopyToClipboard();

  // The printer list's last entry, for the system's default printer.
  static QString DefaultPrinterEntry();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildForm();
  // Fills the fields from the registry's current record, or clears them.
  void LoadRecord();
  void SetEditing(bool editing);
  void SortBy(int column);
  void PostalCodeLeft();
  void OpenNextYear();
  void OpenEmptyCompany();
  // Lets go of the registry (the browse shows nothing meanwhile) and takes
  // it again, back on the record it was on.
  void ReleaseRegistry();
  bool ReopenRegistry();

  core::Session& session_;
  core::Workspace& workspace_;
  core::Workspace own_;  // the browse's registry and the postal codes
  std::function<void()> open_next_year_;
  core::Table* table_ = nullptr;
  uint32_t held_record_ = 0;
  int held_order_ = 1;
  bool editing_ = false;
  std::unique_ptr<CodposTable> postal_codes_;

  TableBrowse* browse_ = nullptr;
  QLineEdit *codemp_ = nullptr, *nomemp_ = nullptr, *diremp_ = nullptr, *codpos_ = nullptr,
            *poblacion_ = nullptr, *provincia_ = nullptr, *cifemp_ = nullptr, *banco_ = nullptr,
            *email_ = nullptr, *obs_ = nullptr, *ejercicio_ = nullptr, *empant_ = nullptr,
            *empsig_ = nullptr, *ruta_ = nullptr, *telemp_ = nullptr, *faxemp_ = nullptr,
            *movemp_ = nullptr, *empbus_ = nullptr;
  QComboBox* impresora_ = nullptr;
  QCheckBox* cierre_ = nullptr;
  QPushButton *nueva_ = nullptr, *modificar_ = nullptr, *guardar_ = nullptr, *cancelar_ = nullptr,
              *salir_ = nullptr, *copiar_ = nullptr;
};

// BR_EMPRESA1: builds the registry window over `parent` after the
// closed-year guard; null when the user does not go on or the registry
// cannot be opened (said in a stop box). The caller shows it and keeps it
// single.
QWidget* BR_EMPRESA1(core::Session& session, core::Workspace& workspace, QWidget* parent,
                     std::function<void()> open_next_year = {});

}  // namespace tolmo::ui
