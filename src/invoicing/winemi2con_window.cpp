#include "invoicing/winemi2con_window.h"

namespace tolmo::invoicing {

WinEmi2Con::WinEmi2Con(core::Workspace& workspace, const QString& program_folder,
                       const IssuedInvoiceDraft& draft, Post post, QWidget* parent)
    : PostingAccountsDialog(workspace, program_folder, QStringLiteral("WinEmi2Con"), draft.invoice().date,
                            draft.PostingRows(draft.DefaultPostingAccounts()), false, parent),
      post_(std::move(post)) {}

InvoicePostingAccounts WinEmi2Con::accounts() const {
  const auto c = codes();
  InvoicePostingAccounts a;
  a.income = c[0];
  for (int i = 0; i < 3; ++i) a.vat[i] = c[i + 1];
  a.surcharge = c[4];
  a.withholding = c[5];
  a.collection = c[6];
  return a;
}

bool WinEmi2Con::PostChosen() { return post_ && post_(date(), accounts()); }

}  // namespace tolmo::invoicing
