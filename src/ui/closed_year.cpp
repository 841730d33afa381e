#include "ui/closed_year.h"

#include "ui/dialogs.h"

namespace tolmo::ui {

bool EJER_CERRADO(int flag, const QString& mode) { return EJER_CERRADO(flag == 1, mode); }

bool EJER_CERRADO(bool flag, const QString& /*mode*/) {
  if (!flag) return true;
  return MsgYesNo(QString::fromUtf8("EL EJERCICIO ESTA CERRADO\n¿Desea continuar?"),
                  QString::fromUtf8("¡ATENCION!"));
}

}  // namespace tolmo::ui
