#include "invoicing/winrec2con_window.h"

namespace tolmo::invoicing {

WinRec2Con::WinRec2Con(core::Workspace& workspace, const QString& program_folder, const ReceivedInvoiceDraft& draft,
                       Post post, QWidget* parent)
    : PostingAccountsDialog(workspace, program_folder, QStringLiteral("WinRec2Con"), draft.invoice().date,
                            draft.PostingRows(draft.DefaultPostingAccounts()), true, parent),
      post_(std::move(post)) {}

ReceivedPostingAccounts WinRec2Con::accounts() const {
  const auto c = codes();
  ReceivedPostingAccounts a;
  a.expense = c[0];
  for (int i = 0; i < 3; ++i) a.vat[i] = c[i + 1];
  a.surcharge = c[4];
  a.withholding = c[5];
  a.payment = c[6];
  return a;
}

bool WinRec2Con::PostChosen() { return post_ && post_(date(), accounts()); }

}  // namespace tolmo::invoicing
