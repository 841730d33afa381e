// The invoice listings by date and of pending invoices (FACLFEC, FACLPEN,
// RECLFEC, RECLPEN): the issued or received invoices of a date range over
// every fiscal year it touches, in the chosen order, with their amounts and
// form of payment; and their selection window.
//
// The rows are built by a plain function; the window reads its controls and
// draws them. User-interface thread only for the window.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <vector>

#include "core/field_values.h"
#include "core/session.h"
#include "core/workspace.h"
#include "reports/tprint.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace tolmo::reports {
class PrintOptionsPanel;
}

namespace tolmo::invoicing {

using core::Amount;

struct InvoiceListingRequest {
  bool issued = true;
  bool pending_only = false;  // the pending listings: PEND not 0, every account
  int64_t from_account = 0;
  int64_t to_account = 99999999;
  QDate from;
  QDate to;
  // Issued: 1 date, 2 customer number, 3 name. Received: 1 registration,
  // 2 date, 3 account, 4 name.
  int order = 1;
  bool show_pending = false;  // "Total factura y Pendiente" (else base and total)
};

struct InvoiceListingRow {
  int year = 0;  // the fiscal year read
  QString series;
  int64_t number = 0;  // NFAC or NREG
  QDate date;
  int64_t code = 0;    // issued: COD; received: the supplier account
  int64_t account = 0;
  QString name;
  QString reference;   // received: REF
  Amount base, total, pending;
  QString payment;     // the form of payment as the listing prints it
};

// The rows for `request`, reading company-year `company`'s folders of every
// year from the start date's to the end date's (a year without its folder or
// invoice table is skipped).
std::vector<InvoiceListingRow> BuildInvoiceListing(core::Workspace& workspace, const core::Session& session,
                                                   const InvoiceListingRequest& request);

QString InvoiceListingTitle(const InvoiceListingRequest& request);

void PrintInvoiceListing(reports::TPRINTBASE& p, const std::vector<InvoiceListingRow>& rows,
                         const InvoiceListingRequest& request, const QString& program_name,
                         const QString& company, const QDate& today);

class W_InvoiceListing : public QDialog {
  Q_OBJECT

 public:
  W_InvoiceListing(core::Session& session, core::Workspace& workspace, bool issued, bool pending,
                   QWidget* parent = nullptr);
  InvoiceListingRequest request() const;
  bool Imprimir();

 private:
  core::Session& session_;
  core::Workspace& workspace_;
  bool issued_, pending_;
  QLineEdit* cta1_ = nullptr;
  QLineEdit* cta2_ = nullptr;
  QDateEdit* fec1_ = nullptr;
  QDateEdit* fec2_ = nullptr;
  QComboBox* order_ = nullptr;
  QButtonGroup* mostrar_ = nullptr;
  reports::PrintOptionsPanel* panel_ = nullptr;
};

void FACLFEC(core::Session& session, core::Workspace& workspace, QWidget* parent);
void FACLPEN(core::Session& session, core::Workspace& workspace, QWidget* parent);
void RECLFEC(core::Session& session, core::Workspace& workspace, QWidget* parent);
void RECLPEN(core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::invoicing
