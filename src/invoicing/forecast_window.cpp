#include "invoicing/forecast_window.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "accounts/account_master.h"
#include "accounts/account_picker.h"
#include "core/clock.h"
#include "invoicing/invoice_terms.h"
#include "reports/print_options.h"
#include "statements/statement_controls.h"
#include "ui/dialogs.h"

namespace tolmo::invoicing {

namespace {

// A titled group of radio buttons named `name`_1, `name`_2 ...; the first
// one checked.
QButtonGroup* Choice(QWidget* owner, QVBoxLayout* layout, const QString& title, const char* name,
                     const QStringList& captions) {
  auto* box = new QGroupBox(title, owner);
  auto* inner = new QHBoxLayout(box);
  auto* group = new QButtonGroup(owner);
  group->setObjectName(QString::fromLatin1(name));
  for (int i = 0; i < captions.size(); ++i) {
    auto* r = new QRadioButton(captions[i], box);
    r->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(name)).arg(i + 1));
    group->addButton(r, i + 1);
    inner->addWidget(r);
  }
  group->button(1)->setChecked(true);
  layout->addWidget(box);
  return group;
}

}  // namespace

W_Forecast::W_Forecast(core::Session& session, core::Workspace& workspace, bool issued, QWidget* parent)
    : QDialog(parent), session_(session), workspace_(workspace), issued_(issued) {
  setObjectName(QStringLiteral("W_Imp1"));
  setWindowTitle(QStringLiteral("Imprimir: ") + ForecastTitle(issued));
  resize(400, issued ? 480 : 510);
  auto* layout = new QVBoxLayout(this);
  tipo_ = Choice(this, layout, QStringLiteral("Tipo de listado"), "R_Tipo",
                 {QStringLiteral("Cuadro de vencimientos"), QStringLiteral("Listado de vencimientos")});
  const ForecastRange opening = ForecastOpeningRange(core::Today());
  auto* form = new QFormLayout;
  vto1_ = statements::DatePicker(this, "D_Vto1", opening.from);
  vto2_ = statements::DatePicker(this, "D_Vto2", opening.to);
  form->addRow(QStringLiteral("Desde vencimiento"), vto1_);
  form->addRow(QStringLiteral("Hasta vencimiento"), vto2_);
  if (issued) {
    fpago_ = new QComboBox(this);
    fpago_->setObjectName(QStringLiteral("C_Fpago"));
    fpago_->addItems(ForecastPaymentChoices());
    form->addRow(QStringLiteral("Forma de Pago"), fpago_);
  } else {
    auto search_row = [&](const char* button, const QString& caption, const char* code, const char* name,
                          QLineEdit** code_box, QLineEdit** name_box) {
      auto* row = new QHBoxLayout;
      auto* b = new QPushButton(caption, this);
      b->setObjectName(QString::fromLatin1(button));
      *code_box = statements::CodeBox(this, code, QString());
      *name_box = new QLineEdit(this);
      (*name_box)->setObjectName(QString::fromLatin1(name));
      (*name_box)->setReadOnly(true);
      (*code_box)->setMaximumWidth(80);
      row->addWidget(b);
      row->addWidget(*code_box);
      row->addWidget(*name_box, 1);
      form->addRow(row);
      QLineEdit* c = *code_box;
      QLineEdit* n = *name_box;
      connect(b, &QPushButton::clicked, this, [this, c, n] { Search(c, n); });
      connect(c, &QLineEdit::editingFinished, this, [this, c, n] {
        n->setText(c->text().trimmed().isEmpty() ? QString() : accounts::CODIGOS_NOMCTA(workspace_, c->text()));
      });
    };
    search_row("Bt_BuscarCue1", QStringLiteral("Banco"), "T_CodBan1", "T_NomBan1", &bank_code_, &bank_name_);
    search_row("Bt_BuscarCta1", QStringLiteral("Cuenta"), "T_CodCta1", "T_NomCta1", &account_code_, &account_name_);
  }
  layout->addLayout(form);
  sivto_ = Choice(this, layout, QStringLiteral("Listar"), "R_SiVto",
                  {QStringLiteral("Todas las facturas"), QStringLiteral("Solo con vencimiento")});
  orden_ = Choice(this, layout, QStringLiteral("Ordenado por"), "R_Orden",
                  {QStringLiteral("Fecha vencimiento"),
                   issued ? QStringLiteral("Nombre del cliente") : QStringLiteral("Nombre del proveedor")});
  auto* progress_box = new QGroupBox(QStringLiteral("Progreso"), this);
  auto* progress_layout = new QVBoxLayout(progress_box);
  progress_label_ = new QLabel(progress_box);
  progress_label_->setObjectName(QStringLiteral("L_Progreso"));
  progress_ = new QProgressBar(progress_box);
  progress_->setObjectName(QStringLiteral("P_Progreso"));
  progress_->setValue(0);
  progress_layout->addWidget(progress_label_);
  progress_layout->addWidget(progress_);
  layout->addWidget(progress_box);
  panel_ = new reports::PrintOptionsPanel(session_.EMP_IMPRESORA, this, session_.RUTAPROGRAMA);
  panel_->SetCancelCaption(issued ? QStringLiteral("Salir") : QStringLiteral("Cancelar"),
                           issued ? QStringLiteral("salir") : QStringLiteral("cancelar"));
  layout->addWidget(panel_);
  connect(tipo_, &QButtonGroup::idClicked, this, [this](int id) { ChooseForm(id == 1); });
  connect(panel_, &reports::PrintOptionsPanel::printRequested, this, [this] {
    if (Imprimir()) accept();
  });
}

void W_Forecast::ChooseForm(bool chart) {
  const ForecastRange range = ForecastRangeFor(chart, core::Today());
  vto1_->setDate(range.from);
  vto2_->setDate(range.to);
}

void W_Forecast::Search(QLineEdit* code, QLineEdit* name) {
  accounts::BR_CUE1(workspace_, code->text(), this, code->objectName(), name->objectName());
}

ForecastRequest W_Forecast::request() const {
  ForecastRequest q;
  q.issued = issued_;
  q.chart = tipo_->checkedId() != 2;
  q.from = vto1_->date();
  q.to = vto2_->date();
  if (fpago_ != nullptr) q.payment_form = fpago_->currentIndex() - 1;
  if (bank_code_ != nullptr) q.bank = accounts::TypedCodeValue(accounts::PCODCTA3(bank_code_->text()));
  if (account_code_ != nullptr) q.account = accounts::TypedCodeValue(accounts::PCODCTA3(account_code_->text()));
  q.with_due_only = sivto_->checkedId() == 2;
  q.by_name = orden_->checkedId() == 2;
  return q;
}

bool W_Forecast::Imprimir() {
  const ForecastRequest q = request();
  const auto rows = BuildForecast(workspace_, session_, q, [this](int year, int done, int count) {
    progress_label_->setText(QString::number(year));
    progress_->setMaximum(std::max(count, 1));
    progress_->setValue(done);
  });
  if (rows.empty()) {
    ui::MsgInfo(QStringLiteral("No hay datos en los parametros introducidos"));
    return false;
  }
  auto p = panel_->OpenPrint(q.chart, 5);
  if (!p) return false;
  PrintForecast(*p, rows, q, session_.NOMPROGRAMA, session_.NOMEMPRESA, core::Today(), MDA_DEC(session_.EJERANY));
  p->release();
  return true;
}

void FACLVTO(core::Session& session, core::Workspace& workspace, QWidget* parent) {
  W_Forecast w(session, workspace, true, parent);
  w.exec();
}

void RECLVTO(core::Session& session, core::Workspace& workspace, QWidget* parent) {
  W_Forecast w(session, workspace, false, parent);
  w.exec();
}

}  // namespace tolmo::invoicing
