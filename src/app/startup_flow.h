// The program's start: regional settings, one copy per executable, the
// program folder and the session, the company registry, the main window, and
// the clean-up when the main window has gone.
//
// User-interface thread only.
#pragma once

#include <QString>

namespace tolmo::core {
struct Session;
}

namespace tolmo::app {

// Spanish for everything the toolkit shows and formats.
void ApplyRegionalSettings();

// How start-up got on with the company registry.
enum class RegistryStartup {
  kSelected,     // a company-year is selected
  kDeclined,     // there is no registry and the user did not want one: the program ends
  kNotAvailable  // this build cannot open the registry yet: no company is selected
};

// Start-up steps 7 to 9. A missing registry is offered to be created in the
// program folder ("No existe el fichero de empresas" ...); declining ends the
// program. While the registry code is not part of the program (see
// core::CompanyRegistrySupported) nothing more happens.
RegistryStartup StartCompanyRegistry(core::Session& session);

// The text that tells the user the program runs without a company because
// the registry cannot be opened by this build.
QString RegistryNotAvailableText();

// The start function: runs the session until the main window is released and
// returns the exit code. The application object must exist. Recognises
// "--screenshot-dir DIR" (used by scripts/screenshots): every window is
// opened in turn, saved as a PNG in DIR, and the program ends.
int QUELVORA();

}  // namespace tolmo::app
