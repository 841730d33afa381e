// "Agrupar saldos pendiente facturas" (WinCobAgr for issued invoices,
// WinPagAgr for received ones): the user picks invoices, possibly of other
// company-years, through the invoice browse; "Traspasar saldos" moves the
// pending amount of every row onto the last one. The rules live in
// PendingGrouping and TransferPendingBalances; this window shows the rows
// and forwards what the user does.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <functional>

#include "core/session.h"
#include "core/workspace.h"
#include "invoicing/br_emibus_window.h"
#include "invoicing/pending_grouping.h"

class QDateEdit;
class QTableWidget;

namespace tolmo::reports {
class AmountEdit;
}

namespace tolmo::invoicing {

class WinCobAgr : public QDialog {
  Q_OBJECT

 public:
  // The invoice browse (BR_EMIBUS or BR_RECBUS) opened at `start`; tests
  // answer it themselves.
  using Browse = std::function<EmibusChoice(const GroupingBrowseStart& start)>;

  WinCobAgr(core::Session& session, core::Workspace& workspace, SettlementKind kind, QWidget* parent = nullptr);

  void SetBrowse(Browse browse) { browse_ = std::move(browse); }
  const PendingGrouping& grouping() const { return grouping_; }

  void AddRow();     // "Añadir", "Añadir linea"
  void RemoveRow();  // "Eliminar", "Eliminar linea"
  void Transfer();   // "Traspasar saldos"

 protected:
  void done(int result) override;

 private:
  void ShowRows(int select);
  EmibusChoice RunBrowse(const GroupingBrowseStart& start);

  core::Session& session_;
  core::Workspace& workspace_;
  PendingGrouping grouping_;
  Browse browse_;
  QTableWidget* grid_ = nullptr;
  reports::AmountEdit* total_ = nullptr;
  QDateEdit* fecha_ = nullptr;
};

// COBAGR / PAGAGR: the modal grouping windows.
void COBAGR(core::Session& session, core::Workspace& workspace, QWidget* parent);
void PAGAGR(core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::invoicing
