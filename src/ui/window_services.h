// What a window may open in turn that lives in a layer above it: the
// subaccount ledger from "Mayor", entry duplication from the entry browse,
// address printing from the account window, and the like. The main window
// fills one WindowServices when the program starts and hands it to every
// window it opens; a window hands it on to the windows it opens. A service
// left empty is not available in this build: the button that needs it says
// so. Tests fill their own per test; there is nothing global to reset.
//
// Plain values, copied freely. User-interface thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QWidget;

namespace tolmo::ui {

// What "Mayor" hands to the subaccount ledger.
struct LedgerRequest {
  QString program_folder;
  QString code;  // the account code as the window shows it
  QDate first_day, last_day;
  int company = 0;  // company-year number
};

// What "Direccion" hands to the address, envelope and label printing, with
// its first type ("Sobre") preselected. Recipient: code, name, street, postal
// code, town, province, country; sender: the company's name, street, postal
// code, town, province, country.
struct AddressRequest {
  QStringList recipient;
  QStringList sender;
  int type = 1;
};

struct WindowServices {
  // Opens the subaccount ledger over `parent`.
  std::function<void(const LedgerRequest& request, QWidget* parent)> open_ledger;
  // Duplicates entry `number` of the journal in `folder` (company 0: the
  // folder itself); returns the new entry's number, 0 when nothing was written.
  std::function<int64_t(const QString& folder, int64_t number, int company)> duplicate_entry;
  // Prints an address, envelope or label.
  std::function<void(const AddressRequest& request, QWidget* parent)> print_address;
};

}  // namespace tolmo::ui
