// The selection window W_Imp1 of the collection and payment forecasts
// (FACLVTO, RECLVTO): the form, the due-date range, the form of payment
// (issued) or the bank and supplier (received), which invoices and the
// order; it reads its controls into a ForecastRequest, builds the rows and
// draws them through the print object.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include "core/session.h"
#include "core/workspace.h"
#include "invoicing/due_forecast.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace tolmo::reports {
class PrintOptionsPanel;
}

namespace tolmo::invoicing {

class W_Forecast : public QDialog {
  Q_OBJECT

 public:
  W_Forecast(core::Session& session, core::Workspace& workspace, bool issued, QWidget* parent = nullptr);
  ForecastRequest request() const;
  // "Imprimir": false when there was nothing to print or the output failed.
  bool Imprimir();

 private:
  void ChooseForm(bool chart);
  void Search(QLineEdit* code, QLineEdit* name);

  core::Session& session_;
  core::Workspace& workspace_;
  bool issued_;
  QButtonGroup* tipo_ = nullptr;
  QDateEdit* vto1_ = nullptr;
  QDateEdit* vto2_ = nullptr;
  QComboBox* fpago_ = nullptr;
  QLineEdit* bank_code_ = nullptr;
  QLineEdit* bank_name_ = nullptr;
  QLineEdit* account_code_ = nullptr;
  QLineEdit* account_name_ = nullptr;
  QButtonGroup* sivto_ = nullptr;
  QButtonGroup* orden_ = nullptr;
  QLabel* progress_label_ = nullptr;
  QProgressBar* progress_ = nullptr;
  reports::PrintOptionsPanel* panel_ = nullptr;
};

void FACLVTO(core::Session& session, core::Workspace& workspace, QWidget* parent);
void RECLVTO(core::Session& session, core::Workspace& workspace, QWidget* parent);

}  // namespace tolmo::invoicing
