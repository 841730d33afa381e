// "Consulta de asientos" (BR_TOLMOASI): the small viewer of one entry that
// other windows open to show the entry behind a document. It reads the
// entry from a company folder of this program (APUNTES) or of the outside
// accounting package (DIARIO), and lets the user change the date or the
// line texts of the entry's lines; amounts and accounts are never changed,
// so the account balances stay as they are.
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/field_values.h"
#include "core/workspace.h"

class QDateEdit;
class QTableWidget;

namespace tolmo::journal {

// One line as the viewer shows it.
struct ViewerLine {
  int64_t number = 0;
  QDate date;
  QString account;  // the code as text
  QString account_name;
  QString text;
  core::Amount debit;
  core::Amount credit;
};

// The entry the viewer shows, and where it came from.
struct ViewerEntry {
  QString heading;      // company name and year, when the registry has them
  QString data_folder;  // the folder the lines were read from
  bool outside = false; // the outside package's DIARIO
  int64_t number = 0;
  std::vector<ViewerLine> lines;
  core::Amount difference;  // sum of debits minus sum of credits

  bool empty() const { return lines.empty(); }
};

// Finds the data folder and reads entry `number` as BR_TOLMOASI shows it.
// `folder` is a program or company folder of this program, or a company
// folder of the outside package (its path contains "GRUPOSP"); `company` is
// the company-year number as number or text. No lines when the folder has
// no journal or the entry has no lines.
ViewerEntry ReadViewerEntry(const QString& folder, int64_t number, const QString& company);

class EntryViewer : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 750;
  static constexpr int kHeight = 450;

  explicit EntryViewer(ViewerEntry entry, QWidget* parent = nullptr);
  ~EntryViewer() override;

  QTableWidget* grid() const { return grid_; }
  QDateEdit* date_picker() const { return fecha_; }

  // "Fecha": every line takes the picker's date. "Descripcion": the k-th
  // line takes the k-th row's "Descripcion apunte". Each asks first; true
  // when the lines were changed.
  bool ChangeDate();
  bool ChangeDescriptions();

 private:
  bool Change(bool date);
  // Writes into one journal table of the data folder; false after the
  // out-of-year stop.
  bool ChangeTable(const QString& table, int order, const char* number_field, const char* text_field,
                   bool date, bool check_year, QString* refused);

  ViewerEntry entry_;
  core::Workspace own_;
  QDateEdit* fecha_ = nullptr;
  QTableWidget* grid_ = nullptr;
};

// BR_TOLMOASI: shows entry `number` of `folder` in the modal viewer, centred
// on the main window; nothing is shown when the entry has no lines.
void BR_TOLMOASI(const QString& folder, int64_t number, const QString& company);

}  // namespace tolmo::journal
