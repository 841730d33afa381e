// "Contabilizar" (WinEmi2Con): the posting dialog of an issued invoice. It
// shows the entry date and seven rows (income, three VAT bands, surcharge,
// withholding, collection), each with its amount, its account and the
// account's name; "Contabilizar" hands date and accounts to the caller,
// which posts and says whether the dialog may close.
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <functional>

#include "core/workspace.h"
#include "invoicing/issued_invoice_draft.h"
#include "invoicing/posting_accounts_window.h"

namespace tolmo::invoicing {

class WinEmi2Con : public PostingAccountsDialog {
  Q_OBJECT

 public:
  // Posts with the chosen date and accounts; true when the dialog may close.
  using Post = std::function<bool(const QDate& date, const InvoicePostingAccounts& accounts)>;

  WinEmi2Con(core::Workspace& workspace, const QString& program_folder,
             const IssuedInvoiceDraft& draft, Post post, QWidget* parent = nullptr);

  InvoicePostingAccounts accounts() const;

 protected:
  bool PostChosen() override;

 private:
  Post post_;
};

}  // namespace tolmo::invoicing
