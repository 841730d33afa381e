// The commands of the "Empresas" menu that belong to the program itself:
// leaving it and changing the network path.
//
// User-interface thread only.
#pragma once

#include <QString>

namespace tolmo::app {

class Ventana1;

// "Salir": asks "¿Desea salir del programa?"; yes releases every window,
// which ends the session.
void SALIRPROGRAMA(Ventana1& main);

// "Establecer ruta de red": the user picks the program file of another
// installation (normally on a shared folder); its folder becomes the program
// folder at the next start, through key RutaPrograma of section [Rutas] of
// the configuration file. The program then ends.
void RUTAPROGRED(Ventana1& main);

// The filter of the file chooser: the Linux program file, and the program
// file of an installation shared from Windows.
QString ProgramFileFilter();

}  // namespace tolmo::app
