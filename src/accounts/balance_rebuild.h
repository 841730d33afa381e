// The balance rebuild: every SALDO of a company's account master recomputed
// from its journal, for when a refused lock, an interrupted posting, the
// year-end entries or a table restored from a copy have left them wrong.
// It has no menu entry: the file regeneration runs it right after CUENTAS.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "core/regeneration.h"
#include "core/workspace.h"

class QProgressBar;

namespace tolmo::accounts {

// The closing entry, left out of every balance.
inline constexpr int64_t kClosingEntry = 999998;
// What a journal line numbered 0 is renumbered to.
inline constexpr int64_t kRenumberedEntry = -1;
// Name prefix of an account the rebuild has to create.
inline constexpr const char* kRebuildNewAccount = "ALTA ASIENTO: ";

// Moves the progress of journal table `table` (1 APUNTES, 2 CIERRE) to
// `percent`.
using RebuildProgress = std::function<void(int table, int percent)>;

// What a run did, for the window and the tests.
struct RebuildResult {
  bool done = false;          // false: CUENTAS could not be had exclusively
  int lines = 0;              // journal lines counted
  int created = 0;            // accounts created for codes only the journal knew
  int renumbered = 0;         // lines moved from entry 0 to entry -1
  int left_at_zero = 0;       // entry-0 lines kept because the table lock was refused
  // Accounts whose total does not fit SALDO: their old figure is kept.
  std::vector<int64_t> too_large;
  // For the user, in Spanish: what could not be rebuilt; empty when all was.
  QString message;
};

// The work: opens CUENTAS of `company_folder` exclusively in code order and
// sets every SALDO to the sum of DEBE - HABER of the lines of APUNTES and then
// CIERRE (read shared, in their default order) that name the account, leaving
// out the closing entry 999998; the regularisation entry 999997 counts. A
// code the master lacks gets an account named "ALTA ASIENTO: " + the entry of
// its first line. Lines of entry 0 are counted and then, under a lock of
// their table, renumbered -1; when the lock is refused they keep their number
// and nothing is said. Lines without an account (code 0) are left out.
// Running it twice gives the same balances. Tables it opened are closed again.
// An account whose total does not fit the field keeps its old SALDO and is
// named in too_large and the message.
RebuildResult RebuildBalances(core::Workspace& workspace, const QString& company_folder,
                              const RebuildProgress& progress = nullptr);

// W_CueSal1: "Actualizando ficheros", the two progress bars of the rebuild.
// The work starts once the window is shown and the window closes itself at
// the end; there is no cancel.
class WinCueSal1 : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 100;

  WinCueSal1(core::Workspace& workspace, const QString& company_folder, QWidget* parent = nullptr);

  const RebuildResult& result() const { return result_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Run();

  core::Workspace& workspace_;
  QString company_folder_;
  QProgressBar* bars_[2] = {nullptr, nullptr};
  bool started_ = false;
  RebuildResult result_;
};

// CUESAL: runs the rebuild with its window (without one when the program has
// no windows) and returns when done.
RebuildResult CUESAL(core::Workspace& workspace, const QString& company_folder,
                     QWidget* parent = nullptr);

// The balance recalculation the file regeneration runs after it rebuilt
// CUENTAS (when the company folder has the journal tables): CUESAL on
// `workspace`, with its window over the main window.
core::BalanceRebuild BalanceRebuildFor(core::Workspace& workspace = core::ProcessWorkspace());

}  // namespace tolmo::accounts
