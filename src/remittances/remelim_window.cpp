#include "remittances/remelim_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "remittances/remittance_picker.h"
#include "remittances/remittance_store.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/window_placing.h"

namespace tolmo::remittances {

WinRemElim::WinRemElim(core::Session& session, core::Workspace& workspace, QWidget* parent)
    : QDialog(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("W_Imp1"));
  setWindowTitle(QStringLiteral("Imprimir: Eliminar remesa"));
  setFixedSize(kWidth, kHeight);
  setModal(true);
  ui::SetBackground(this, ui::MICOLOR(QStringLiteral("AZULCLARO")));
  auto* layout = new QVBoxLayout(this);
  picker_ = new RemittancePicker(workspace, this, true);
  layout->addWidget(picker_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* eliminar = new QPushButton(ui::ButtonIcon(QStringLiteral("eliminar"), session.RUTAPROGRAMA),
                                   QStringLiteral("Eliminar"), this);
  eliminar->setObjectName(QStringLiteral("Bt_Eliminar"));
  eliminar->setAutoDefault(false);
  auto* salir = new QPushButton(ui::ButtonIcon(QStringLiteral("salir"), session.RUTAPROGRAMA),
                                QStringLiteral("Salir"), this);
  salir->setObjectName(QStringLiteral("Bt_Salir"));
  salir->setAutoDefault(false);
  buttons->addWidget(eliminar);
  buttons->addWidget(salir);
  layout->addLayout(buttons);
  connect(eliminar, &QPushButton::clicked, this, &WinRemElim::DeleteSelected);
  connect(salir, &QPushButton::clicked, this, &QDialog::reject);
  picker_->Reload();
}

void WinRemElim::DeleteSelected() {
  const std::optional<RemittanceSummary> s = picker_->current();
  if (!s) {
    ui::MsgStop(QStringLiteral("No se ha seleccionado ninguna remesa"));
    return;
  }
  const QString which = QStringLiteral("Remesa: ") + RemittanceName(s->number, s->kind) + QStringLiteral(" ") +
                        s->date.toString(QStringLiteral("dd-MM-yyyy"));
  if (!ui::MsgYesNo(QString::fromUtf8("¿Desea eliminar la remesa?\n") + which)) return;
  const RemittanceDeleteResult r = DeleteRemittance(workspace_, s->kind, s->number);
  if (!r.ok) {
    ui::MsgStop(r.message);
    picker_->Reload();
    picker_->Select(s->kind, s->number);
    return;
  }
  picker_->RemoveCurrent();
  ui::MsgInfo(QStringLiteral("La remesa se ha eliminado correctamente\n") + which);
}

void REMELIM(core::Session& session, core::Workspace& workspace, QWidget* parent) {
  WinRemElim w(session, workspace, parent);
  ui::VENTANACENTRAR(&w, parent);
  w.exec();
}

}  // namespace tolmo::remittances
