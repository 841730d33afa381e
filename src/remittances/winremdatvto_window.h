// "Alta por vencimiento" (WinRemDatVto): the due-date import of the
// remittance editor. It reads the issued invoices of the fiscal years around
// the session's and gives the rows of the due dates within a range, of every
// payment form or of one group, for the editor to append.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <vector>

#include "core/session.h"
#include "core/workspace.h"
#include "remittances/remittance_draft.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;

namespace tolmo::remittances {

class WinRemDatVto : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 350;
  static constexpr int kHeight = 190;

  // `draft` is the editor's: the rows count on from its line numbers.
  WinRemDatVto(core::Session& session, core::Workspace& workspace, const RemittanceDraft& draft,
               QWidget* parent = nullptr);

  void SetRange(const QDate& from, const QDate& to);
  void SetGroupItem(int item);  // 0: every form; 1-9: groups 0-8
  // "Alta": reads the invoices, keeps the rows and closes the dialog.
  void Import();
  const std::vector<DraftRow>& rows() const { return rows_; }

 private:
  core::Session& session_;
  core::Workspace& workspace_;
  const RemittanceDraft& draft_;
  std::vector<DraftRow> rows_;
  QDateEdit *from_ = nullptr, *to_ = nullptr;
  QComboBox* form_ = nullptr;
  QLabel* progress_label_ = nullptr;
  QProgressBar* progress_ = nullptr;
};

}  // namespace tolmo::remittances
