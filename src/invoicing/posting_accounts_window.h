// The body shared by the invoice posting dialogs (WinEmi2Con, WinRec2Con):
// the entry date and seven rows, each with its amount (disabled), a search
// button captioned with the row's label, the account box and the account's
// name. "Contabilizar" re-reads every account and hands date and codes to
// the subclass, which posts and says whether the dialog may close.
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <QDialog>
#include <array>
#include <vector>

#include "core/workspace.h"
#include "invoicing/issued_invoice_draft.h"

class QDateEdit;
class QLabel;
class QLineEdit;

namespace tolmo::invoicing {

class PostingAccountsDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kRows = 7;

  QDate date() const;
  // The account codes of the seven rows (0 for an empty box).
  std::array<int64_t, kRows> codes() const;
  // "Contabilizar".
  void Contabilizar();

 protected:
  // `unknown_shown`: an account CUENTAS lacks shows "Codigo no dado de
  // alta" (else an empty name); the search also writes the name label.
  PostingAccountsDialog(core::Workspace& workspace, const QString& program_folder, const QString& name,
                        const QDate& date, const std::vector<PostingRow>& rows, bool unknown_shown,
                        QWidget* parent);
  // Posts with the dialog's date and codes; true when the dialog may close.
  virtual bool PostChosen() = 0;

 private:
  void AccountLeft(int row);
  void SearchAccount(int row);

  core::Workspace& workspace_;
  bool unknown_shown_ = false;
  QDateEdit* fecha_ = nullptr;
  std::array<QLineEdit*, kRows> accounts_{};
  std::array<QLabel*, kRows> names_{};
};

}  // namespace tolmo::invoicing
