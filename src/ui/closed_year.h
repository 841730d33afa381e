// The closed-year guard that every editing window runs before it opens.
//
// User-interface thread only.
#pragma once

#include <QString>

namespace tolmo::ui {

// `flag` is the session's EJERCERRADO (1 means closed). An open year answers
// true at once; a closed one asks "EL EJERCICIO ESTA CERRADO" / "¿Desea
// continuar?" (title "¡ATENCION!") and answers what the user chose. `mode` is
// "VER" for every caller.
bool EJER_CERRADO(int flag, const QString& mode = QStringLiteral("VER"));
bool EJER_CERRADO(bool flag, const QString& mode = QStringLiteral("VER"));

}  // namespace tolmo::ui
