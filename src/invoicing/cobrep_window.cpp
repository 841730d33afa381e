#include "invoicing/cobrep_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "invoicing/collections_review.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icons.h"

namespace tolmo::invoicing {

CobRep::CobRep(core::Session& session, core::Workspace& workspace, const QString& kind, QWidget* parent)
    : QDialog(parent), session_(session), workspace_(workspace) {
  setObjectName(QStringLiteral("CobRep"));
  setWindowTitle(QStringLiteral("Repasar cobros y pagos de facturas"));
  setFixedSize(720, 500);
  ui::SetBackground(this, ui::MICOLOR(QStringLiteral("GRISCLARO")));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  cobros_ = new QCheckBox(QStringLiteral("Cobros de facturas emitidas"), this);
  cobros_->setObjectName(QStringLiteral("Cobros"));
  pagos_ = new QCheckBox(QStringLiteral("Pagos de facturas recibidas"), this);
  pagos_->setObjectName(QStringLiteral("Pagos"));
  p_cobros_ = new QProgressBar(this);
  p_cobros_->setObjectName(QStringLiteral("P_Cobros"));
  p_pagos_ = new QProgressBar(this);
  p_pagos_->setObjectName(QStringLiteral("P_Pagos"));
  l_cobros_ = new QLabel(this);
  l_cobros_->setObjectName(QStringLiteral("L_FacCob"));
  l_pagos_ = new QLabel(this);
  l_pagos_->setObjectName(QStringLiteral("L_FacPag"));
  grid->addWidget(cobros_, 0, 0);
  grid->addWidget(p_cobros_, 0, 1);
  grid->addWidget(l_cobros_, 0, 2);
  grid->addWidget(pagos_, 1, 0);
  grid->addWidget(p_pagos_, 1, 1);
  grid->addWidget(l_pagos_, 1, 2);
  layout->addLayout(grid);
  (kind == QLatin1String("COBROS") ? cobros_ : pagos_)->setChecked(true);
  errors_ = new QTableWidget(0, 1, this);
  errors_->setObjectName(QStringLiteral("GR_error"));
  errors_->setHorizontalHeaderLabels({QStringLiteral("errores")});
  errors_->setColumnWidth(0, 670);
  errors_->verticalHeader()->setVisible(false);
  errors_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(errors_, 1);
  auto* buttons = new QHBoxLayout;
  auto* repasar = new QPushButton(QStringLiteral("Repasar"), this);
  repasar->setObjectName(QStringLiteral("Bt_Repasar"));
  auto* salir = new QPushButton(QStringLiteral("Salir"), this);
  salir->setObjectName(QStringLiteral("Bt_Salir"));
  salir->setIcon(ui::ButtonIcon(QStringLiteral("salir"), session_.RUTAPROGRAMA));
  for (QPushButton* b : {repasar, salir}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  connect(repasar, &QPushButton::clicked, this, [this] { Repasar(); });
  connect(salir, &QPushButton::clicked, this, &QDialog::reject);
}

void CobRep::Repasar() {
  errors_->setRowCount(0);
  const auto run = [this](SettlementKind kind, QProgressBar* bar, QLabel* label) {
    const ReviewResult r = ReviewSettlements(
        workspace_, session_.RUTAEMPRESA, kind, [bar, label](uint32_t done, uint32_t total, const QString& invoice) {
          bar->setRange(0, static_cast<int>(total));
          bar->setValue(static_cast<int>(done));
          label->setText(invoice);
        });
    if (!r.ok) ui::MsgStop(r.message, QStringLiteral("error"));
    for (const QString& e : r.errors) {
      const int row = errors_->rowCount();
      errors_->insertRow(row);
      errors_->setItem(row, 0, new QTableWidgetItem(e));
    }
  };
  ui::WaitMessage wait(QStringLiteral("Actualizando ficheros"));
  if (cobros_->isChecked()) run(SettlementKind::kCollections, p_cobros_, l_cobros_);
  if (pagos_->isChecked()) run(SettlementKind::kPayments, p_pagos_, l_pagos_);
}

QStringList CobRep::Errors() const {
  QStringList lines;
  for (int r = 0; r < errors_->rowCount(); ++r) lines << errors_->item(r, 0)->text();
  return lines;
}

void CobRep::done(int result) {
  workspace_.CLOSETABLES();
  QDialog::done(result);
}

void COBREP(core::Session& session, core::Workspace& workspace, const QString& kind, QWidget* parent) {
  CobRep w(session, workspace, kind, parent);
  w.exec();
}

}  // namespace tolmo::invoicing
