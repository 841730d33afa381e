#include "statements/trial_balance_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "accounts/account_master.h"
#include "accounts/account_picker.h"
#include "core/clock.h"
#include "reports/print_options.h"
#include "statements/statement_controls.h"
#include "statements/window_wait.h"
#include "ui/dialogs.h"
#include "ui/window_placing.h"

namespace tolmo::statements {

namespace {

QPushButton* SearchButton(QWidget* parent, const char* name) {
  auto* b = new QPushButton(QStringLiteral("Buscar"), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

// "Hoja Calc" before "Cancelar", as the other buttons of the row.
QPushButton* CalcButton(reports::PrintOptionsPanel* panel) {
  QPushButton* b = panel->AddButton(QStringLiteral("Bt_Calc"), QStringLiteral("Hoja Calc"), QStringLiteral("calc"));
  panel->buttons()->removeWidget(b);
  panel->buttons()->insertWidget(panel->buttons()->indexOf(panel->cancel_button()), b);
  return b;
}

}  // namespace

ListingHead SessionHead(const core::Session& session) {
  ListingHead h;
  h.program_name = session.NOMPROGRAMA.trimmed();
  h.company = session.NOMEMPRESA.trimmed();
  h.today = core::Today();
  return h;
}

std::optional<reports::ExportTarget> ChooseSpreadsheet() {
  const std::optional<int> choice = ui::Dialogs().ChooseItem(
      QStringLiteral("Elija el tipo de salida"), QStringLiteral("Programa"),
      {QStringLiteral("Hoja Calculo"), QStringLiteral("Hoja Excel")}, 0);
  if (!choice) return std::nullopt;
  return *choice == 1 ? reports::ExportTarget::kExcel : reports::ExportTarget::kCalc;
}

// --- BALSYS2 ----------------------------------------------------------------

WinBalSys2::WinBalSys2(const core::Session& session, core::Workspace& workspace, QWidget* parent)
    : QDialog(parent), session_(session), workspace_(workspace) {
  setObjectName(QStringLiteral("W_Imp1"));
  setWindowTitle(QStringLiteral("Imprimir: ") + QString::fromLatin1(kTrialBalanceTitle));
  setModal(true);
  resize(kWidth, kHeight);

  code1_ = CodeBox(this, "T_CodCta1", QString());
  code2_ = CodeBox(this, "T_CodCta2", QStringLiteral("99999999"));
  auto* buscar1 = SearchButton(this, "Bt_Buscar1");
  auto* buscar2 = SearchButton(this, "Bt_Buscar2");
  fec1_ = DatePicker(this, "D_Fec1", session.DMA1);
  fec2_ = DatePicker(this, "D_Fec2", session.DMA2);
  nivel_ = new QComboBox(this);
  nivel_->setObjectName(QStringLiteral("C_Nivel"));
  for (int i = 1; i <= 8; ++i) nivel_->addItem(QString::number(i));
  nivel_->setCurrentIndex(7);
  incluir_ = new QComboBox(this);
  incluir_->setObjectName(QStringLiteral("C_Incluir"));
  incluir_->addItems(IncludeAccountsTexts());
  incluir_->setCurrentIndex(static_cast<int>(IncludeAccounts::kWithZeroBalance));
  cierre_ = new QCheckBox(QStringLiteral("Incluir asientos de cierre"), this);
  cierre_->setObjectName(QStringLiteral("C_Cierre"));
  hoja_ = new QSpinBox(this);
  hoja_->setObjectName(QStringLiteral("T_Hoja"));
  hoja_->setRange(1, 999999);
  hoja_->setValue(1);
  progres_ = new QProgressBar(this);
  progres_->setObjectName(QStringLiteral("P_Progres"));
  progres_->setRange(0, 100);
  progres_->setValue(0);

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(new QLabel(QStringLiteral("Desde el codigo"), this), row, 0);
  grid->addWidget(code1_, row, 1);
  grid->addWidget(buscar1, row++, 2);
  grid->addWidget(new QLabel(QStringLiteral("Hasta el codigo"), this), row, 0);
  grid->addWidget(code2_, row, 1);
  grid->addWidget(buscar2, row++, 2);
  grid->addWidget(new QLabel(QStringLiteral("Desde la Fecha"), this), row, 0);
  grid->addWidget(fec1_, row++, 1);
  grid->addWidget(new QLabel(QStringLiteral("Hasta la Fecha"), this), row, 0);
  grid->addWidget(fec2_, row++, 1);
  grid->addWidget(new QLabel(QStringLiteral("A nivel"), this), row, 0);
  grid->addWidget(nivel_, row++, 1);
  grid->addWidget(new QLabel(QStringLiteral("Incluir cuentas"), this), row, 0);
  grid->addWidget(incluir_, row++, 1, 1, 2);
  grid->addWidget(cierre_, row++, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Hoja inicial"), this), row, 0);
  grid->addWidget(hoja_, row++, 1);
  grid->addWidget(progres_, row++, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  panel_ = new reports::PrintOptionsPanel(session.EMP_IMPRESORA, this, session.RUTAPROGRAMA);
  QPushButton* calc = CalcButton(panel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(panel_);

  connect(buscar1, &QPushButton::clicked, this,
          [this] { accounts::BR_CUE1(workspace_, code1_->text(), this, QStringLiteral("T_CodCta1")); });
  connect(buscar2, &QPushButton::clicked, this,
          [this] { accounts::BR_CUE1(workspace_, code2_->text(), this, QStringLiteral("T_CodCta2")); });
  connect(panel_, &reports::PrintOptionsPanel::printRequested, this, [this] {
    if (Print()) accept();
  });
  connect(calc, &QPushButton::clicked, this, [this] {
    if (Spreadsheet()) accept();
  });
}

WinBalSys2::~WinBalSys2() { workspace_.Close(QStringLiteral("FINTOLC")); }

TrialBalanceRequest WinBalSys2::Request() {
  TrialBalanceRequest r;
  r.level = nivel_->currentIndex() + 1;
  code1_->setText(LevelCodeBox(code1_->text(), r.level));
  code2_->setText(LevelCodeBox(code2_->text(), r.level));
  r.from_box = code1_->text();
  r.to_box = code2_->text();
  r.first = fec1_->date();
  r.last = fec2_->date();
  r.include = static_cast<IncludeAccounts>(incluir_->currentIndex());
  r.closing_entries = cierre_->isChecked();
  r.folder = session_.RUTAEMPRESA.trimmed();
  return r;
}

TrialBalanceHeader WinBalSys2::Header() const {
  TrialBalanceHeader h;
  h.first = fec1_->date();
  h.last = fec2_->date();
  h.first_page = hoja_->value();
  const int year = session_.EJERANY != 0 ? session_.EJERANY : fec1_->date().year();
  h.decimals = CurrencyDecimals(year);
  return h;
}

std::optional<TrialBalance> WinBalSys2::Compute() {
  const TrialBalanceRequest request = Request();
  TrialBalance t = BuildTrialBalance(workspace_, request, [this](int, int percent) {
    progres_->setValue(percent);
    Pump();
  });
  if (!t.ok) {
    ui::MsgStop(t.message);
    return std::nullopt;
  }
  if (t.no_rows) {
    ui::MsgExclamation(QString::fromLatin1(kNoDataMessage), QStringLiteral("Informacion"));
    return std::nullopt;
  }
  return t;
}

bool WinBalSys2::Print() {
  std::optional<TrialBalance> t = Compute();
  if (!t) return false;
  std::unique_ptr<reports::TPRINTBASE> p = panel_->OpenPrint(false, 5);
  if (!p) return false;
  {
    ui::WaitMessage wait(kWaitText);
    const int total = std::max<int>(1, static_cast<int>(t->rows.size()));
    PrintTrialBalance(*p, SessionHead(session_), Header(), *t, [this, total](int done) {
      progres_->setValue(done * 100 / total);
    });
  }
  p->release();
  return true;
}

bool WinBalSys2::Spreadsheet(const QString& folder) {
  std::optional<TrialBalance> t = Compute();
  if (!t) return false;
  const std::optional<reports::ExportTarget> target = ChooseSpreadsheet();
  if (!target) return false;
  reports::SpreadsheetExport x(*target, QString::fromLatin1(kTrialBalanceTitle), folder);
  if (!x.Start()) return false;
  FillTrialBalanceSheet(x, SessionHead(session_), Header(), *t);
  return x.Finish(6, {2});
}

// --- BALSYS1 ----------------------------------------------------------------

WinBalSys1::WinBalSys1(const core::Session& session, core::Workspace& workspace, QWidget* parent)
    : QDialog(parent), session_(session), workspace_(workspace) {
  setObjectName(QStringLiteral("W_Imp1"));
  setWindowTitle(QStringLiteral("Imprimir: ") + QString::fromLatin1(kAccountSummaryTitle));
  setModal(true);
  resize(kWidth, kHeight);

  code_ = CodeBox(this, "T_CodCta1", QString());
  auto* buscar = SearchButton(this, "Bt_Buscar");
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("T_NomCta"));
  name_->setReadOnly(true);
  progres_ = new QProgressBar(this);
  progres_->setObjectName(QStringLiteral("P_Progres"));
  progres_->setRange(0, 100);
  progres_->setValue(0);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Codigo cuenta"), this), 0, 0);
  grid->addWidget(code_, 0, 1);
  grid->addWidget(buscar, 0, 2);
  grid->addWidget(name_, 1, 0, 1, 3);
  grid->addWidget(progres_, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  panel_ = new reports::PrintOptionsPanel(session.EMP_IMPRESORA, this, session.RUTAPROGRAMA);
  QPushButton* calc = CalcButton(panel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(panel_);

  connect(code_, &QLineEdit::textChanged, this, [this] { CodeChanged(); });
  connect(buscar, &QPushButton::clicked, this, [this] {
    accounts::BR_CUE1(workspace_, code_->text(), this, QStringLiteral("T_CodCta1"), QStringLiteral("T_NomCta"));
  });
  connect(panel_, &reports::PrintOptionsPanel::printRequested, this, [this] {
    if (Print()) accept();
  });
  connect(calc, &QPushButton::clicked, this, [this] {
    if (Spreadsheet()) accept();
  });
}

WinBalSys1::~WinBalSys1() = default;

void WinBalSys1::CodeChanged() {
  const QString name = accounts::CODIGOS_NOMCTA(workspace_, code_->text(), session_.RUTAEMPRESA.trimmed());
  name_->setText(name == QLatin1String(accounts::kUnknownAccountName) ? QString() : name);
}

AccountSummaryHeader WinBalSys1::Header() const {
  AccountSummaryHeader h;
  h.code = QString::number(accounts::TypedCodeValue(code_->text()));
  h.name = name_->text();
  h.year_first = session_.DMA1;
  h.year_last = session_.DMA2;
  h.decimals = CurrencyDecimals(session_.EJERANY != 0 ? session_.EJERANY : session_.DMA1.year());
  return h;
}

std::optional<AccountSummary> WinBalSys1::Compute() {
  AccountSummary s = ComputeAccountSummary(workspace_, accounts::TypedCodeValue(code_->text()),
                                           session_.RUTAEMPRESA.trimmed(), [this](int percent) {
                                             progres_->setValue(percent);
                                             Pump();
                                           });
  if (!s.ok) {
    ui::MsgStop(s.message);
    return std::nullopt;
  }
  return s;
}

bool WinBalSys1::Print() {
  std::optional<AccountSummary> s = Compute();
  if (!s) return false;
  std::unique_ptr<reports::TPRINTBASE> p = panel_->OpenPrint(false, 5);
  if (!p) return false;
  {
    ui::WaitMessage wait(kWaitText);
    PrintAccountSummary(*p, SessionHead(session_), Header(), *s);
  }
  p->release();
  return true;
}

bool WinBalSys1::Spreadsheet(const QString& folder) {
  std::optional<AccountSummary> s = Compute();
  if (!s) return false;
  reports::SpreadsheetExport x(reports::ExportTarget::kCalc, QString::fromLatin1(kAccountSummaryTitle), folder);
  if (!x.Start()) return false;
  FillAccountSummarySheet(x, SessionHead(session_), Header(), *s);
  return x.Finish(4);
}

// --- Opening ------------------------------------------------------------------

void BALSYS2(const core::Session& session, core::Workspace& workspace, QWidget* parent,
             const std::function<void(WinBalSys2*)>& on_open) {
  WinBalSys2 dialog(session, workspace, parent);
  if (parent) ui::VENTANACENTRAR(&dialog, parent);
  if (on_open) on_open(&dialog);
  dialog.exec();
}

void BALSYS1(const core::Session& session, core::Workspace& workspace, QWidget* parent,
             const std::function<void(WinBalSys1*)>& on_open) {
  WinBalSys1 dialog(session, workspace, parent);
  if (parent) ui::VENTANACENTRAR(&dialog, parent);
  if (on_open) on_open(&dialog);
  dialog.exec();
}

}  // namespace tolmo::statements
