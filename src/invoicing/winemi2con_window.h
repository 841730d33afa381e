// "Contabilizar" (WinEmi2Con): the posting dialog of an issued invoice. It
// shows the entry date and seven rows (income, three VAT bands, surcharge,
// withholding, collection), each with its amount, its account and the
// account's name; "Contabilizar" hands date and accounts to the caller,
// which posts and says whether the dialog may close.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QDate>
#include <array>
#include <functional>

#include "core/workspace.h"
#include "invoicing/issued_invoice_draft.h"

class QDateEdit;
class QLabel;
class QLineEdit;

namespace tolmo::invoicing {

class WinEmi2Con : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kRows = 7;
  // Posts with the chosen date and accounts; true when the dialog may close.
  using Post = std::function<bool(const QDate& date, const InvoicePostingAccounts& accounts)>;

  WinEmi2Con(core::Workspace& workspace, const QString& program_folder,
             const IssuedInvoiceDraft& draft, Post post, QWidget* parent = nullptr);

  InvoicePostingAccounts accounts() const;
  QDate date() const;
  // "Contabilizar".
  void Contabilizar();

 private:
  void AccountLeft(int row);
  void SearchAccount(int row);

  core::Workspace& workspace_;
  Post post_;
  QDateEdit* fecha_ = nullptr;
  std::array<QLineEdit*, kRows> accounts_{};
  std::array<QLabel*, kRows> names_{};
};

}  // namespace tolmo::invoicing
