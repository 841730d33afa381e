// "Listado de facturas con retencion" (RECLRET): the issued and received
// invoices of a date range that carry withholding, grouped by account, with
// the account holder's data above each group; its selection window.
//
// The rows are built by a plain function; the window only reads its controls
// and draws them. User-interface thread only for the window.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <vector>

#include "core/field_values.h"
#include "core/session.h"
#include "core/workspace.h"
#include "reports/tprint.h"

class QCheckBox;
class QDateEdit;

namespace tolmo::reports {
class PrintOptionsPanel;
}

namespace tolmo::invoicing {

using core::Amount;

struct WithholdingRequest {
  QDate from;
  QDate to;
  // The two check boxes: each kind of invoice is listed only when ticked.
  bool issued = true;
  bool received = true;
};

struct WithholdingRow {
  bool issued = true;
  int64_t registration = 0;  // issued: the posting entry; received: NREG
  QDate date;
  int64_t account = 0;
  QString name;
  QString invoice;           // issued: number 6 wide + "-" + series; received: REF
  Amount base;               // band 1
  Amount rate;               // RET
  Amount withholding;        // IMPRET
};

// The account holder's data printed above a group (from CUENTAS).
struct WithholdingHolder {
  QString tax_id, name, address, postal_code, town;
};

struct WithholdingListing {
  std::vector<WithholdingRow> rows;  // issued before received, then by name, account and date
  std::vector<WithholdingHolder> holders;  // one per row: the holder of its account
};

// The rows of the current company-year's tables in `folder` (empty: the
// company folder).
WithholdingListing BuildWithholdingListing(core::Workspace& workspace, const WithholdingRequest& request,
                                           const QString& folder = {});

QString WithholdingTitle();  // "Listado de facturas con retencion"

// Draws the listing (begindoc and enddoc included).
void PrintWithholdingListing(reports::TPRINTBASE& p, const WithholdingListing& listing,
                             const WithholdingRequest& request, const QString& program_name,
                             const QString& company, const QDate& today);

class W_Reclret : public QDialog {
  Q_OBJECT

 public:
  W_Reclret(core::Session& session, core::Workspace& workspace, QWidget* parent = nullptr);
  WithholdingRequest request() const;
  bool Imprimir();

 private:
  core::Session& session_;
  core::Workspace& workspace_;
  QDateEdit* fec1_ = nullptr;
  QDateEdit* fec2_ = nullptr;
  QCheckBox* issued_ = nullptr;
  QCheckBox* received_ = nullptr;
  reports::PrintOptionsPanel* panel_ = nullptr;
};

void RECLRET(core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::invoicing
