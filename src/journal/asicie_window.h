// "Asiento de cierre automatico" (W_Imp1): computes the regularisation and
// closing entries of the session's fiscal year ("Calcular"), shows every line
// in a read-only grid and writes them into CIERRE ("Contabilizar") in place of
// the earlier year-end entries. The lines live in the window as rows; the
// grid is their view.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <vector>

#include "core/session.h"
#include "core/workspace.h"
#include "journal/closing_entry.h"
#include "journal/posting.h"

class QDateEdit;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace tolmo::journal {

class AsicieWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 650;
  static constexpr int kHeight = 450;

  AsicieWindow(core::Session& session, core::Workspace& workspace, QWidget* parent = nullptr);
  ~AsicieWindow() override;

  // "Calcular": false when the totals could not be computed (said in a stop
  // box); the grid is then empty.
  bool Calculate();
  // "Contabilizar": asks first; refuses while the grid is empty. True when
  // both entries were written.
  bool Post();

  const std::vector<ClosingRow>& rows() const { return rows_; }

 private:
  void ShowRows();

  core::Session& session_;
  core::Workspace& workspace_;
  std::vector<ClosingRow> rows_;
  QDateEdit* date_ = nullptr;
  QLineEdit *nasi1_ = nullptr, *nasi2_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QProgressBar* bars_[3] = {nullptr, nullptr, nullptr};
  QPushButton *calculate_ = nullptr, *post_ = nullptr, *exit_ = nullptr;
};

// ASICIE: the window, modal over `parent`; its release closes all tables.
void ASICIE(core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::journal
