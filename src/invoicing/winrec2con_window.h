// "Contabilizar" (WinRec2Con): the posting dialog of a received invoice:
// the entry date and seven rows (expense, three VAT bands, surcharge,
// withholding, payment), each with its amount, its account and the
// account's name ("Codigo no dado de alta" for an account CUENTAS lacks).
// "Contabilizar" hands date and accounts to the caller, which posts and says
// whether the dialog may close.
//
// User-interface thread only.
#pragma once

#include <QDate>
#include <functional>

#include "core/workspace.h"
#include "invoicing/posting_accounts_window.h"
#include "invoicing/received_invoice_draft.h"

namespace tolmo::invoicing {

class WinRec2Con : public PostingAccountsDialog {
  Q_OBJECT

 public:
  // Posts with the chosen date and accounts; true when the dialog may close.
  using Post = std::function<bool(const QDate& date, const ReceivedPostingAccounts& accounts)>;

  WinRec2Con(core::Workspace& workspace, const QString& program_folder, const ReceivedInvoiceDraft& draft,
             Post post, QWidget* parent = nullptr);

  ReceivedPostingAccounts accounts() const;

 protected:
  bool PostChosen() override;

 private:
  Post post_;
};

}  // namespace tolmo::invoicing
