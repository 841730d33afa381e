#include "invoicing/winfpago_window.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "invoicing/invoice_terms.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icons.h"

namespace tolmo::invoicing {

namespace {

QStringList DayOptions() {
  QStringList days;
  for (int i = 0; i < 10; ++i) days << QStringLiteral("%1 dias").arg(15 * i);
  return days;
}

}  // namespace

WinFpago::WinFpago(int64_t code, const QString& program_folder, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("WinFpago"));
  setWindowTitle(QStringLiteral("Forma de pago"));
  setFixedSize(500, 350);
  ui::SetBackground(this, ui::MICOLOR(QStringLiteral("VERDECLARO")));

  const QStringList options[4] = {
      {"Contado", "Reposicion", "Transferencia", "Giro", "Talon", "Pagare", "Reembolso",
       "Cont.Leasing", "Cont.Metalico"},
      {"0 Vto.", "1 Vto.", "2 Vtos.", "3 Vtos.", "4 Vtos.", "5 Vtos.", "6 Vtos."},
      DayOptions(),
      DayOptions(),
  };
  const char* const labels[4] = {"Forma de pago", "Vencimientos", "Dias 1º vto.", "Dias resto vtos."};

  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  for (int g = 0; g < 4; ++g) {
    auto* column = new QVBoxLayout;
    auto* label = new QLabel(QString::fromUtf8(labels[g]), this);
    label->setObjectName(QStringLiteral("L_Fpago%1").arg(g + 1));
    column->addWidget(label);
    auto* box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("Fpago%1").arg(g + 1));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(4, 2, 4, 2);
    inner->setSpacing(0);
    groups_[g] = new QButtonGroup(this);
    for (int i = 0; i < options[g].size(); ++i) {
      auto* r = new QRadioButton(options[g][i], box);
      r->setObjectName(QStringLiteral("Fpago%1_%2").arg(g + 1).arg(i + 1));
      groups_[g]->addButton(r, i);
      inner->addWidget(r);
    }
    inner->addStretch(1);
    column->addWidget(box, 1);
    columns->addLayout(column);
  }
  layout->addLayout(columns, 1);

  auto* bottom = new QHBoxLayout;
  number_ = new QLineEdit(this);
  number_->setObjectName(QStringLiteral("T_FPagoN"));
  number_->setReadOnly(true);
  number_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  number_->setFixedWidth(60);
  description_ = new QLineEdit(this);
  description_->setObjectName(QStringLiteral("T_FPagoC"));
  description_->setReadOnly(true);
  bottom->addWidget(number_);
  bottom->addWidget(description_, 1);
  auto* accept = new QPushButton(QStringLiteral("Aceptar"), this);
  accept->setObjectName(QStringLiteral("Bt_Aceptar"));
  accept->setIcon(ui::ButtonIcon(QStringLiteral("aceptar"), program_folder));
  auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
  cancel->setObjectName(QStringLiteral("Bt_Cancelar"));
  cancel->setIcon(ui::ButtonIcon(QStringLiteral("cancelar"), program_folder));
  for (QPushButton* b : {accept, cancel}) b->setAutoDefault(false);
  bottom->addWidget(accept);
  bottom->addWidget(cancel);
  layout->addLayout(bottom);

  const std::array<int, 4> selected = PaymentCodeOptions(code);
  for (int g = 0; g < 4; ++g) {
    groups_[g]->button(selected[g])->setChecked(true);
    connect(groups_[g], &QButtonGroup::idClicked, this, [this](int) { Recompute(); });
  }
  Recompute();
  connect(accept, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void WinFpago::Choose(int group, int option) {
  if (group < 0 || group > 3) return;
  if (QAbstractButton* b = groups_[group]->button(option)) {
    b->setChecked(true);
    Recompute();
  }
}

void WinFpago::Recompute() {
  std::array<int, 4> options{};
  for (int g = 0; g < 4; ++g) options[g] = std::max(groups_[g]->checkedId(), 0);
  code_ = PaymentCodeFromOptions(options);
  number_->setText(QString::number(code_));
  description_->setText(VENCI_NC(code_).trimmed());
}

std::optional<int64_t> FPAGO(int64_t code, const QString& program_folder, QWidget* parent) {
  WinFpago dialog(code, program_folder, parent ? parent : ui::Dialogs().main_window());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.code();
}

}  // namespace tolmo::invoicing
