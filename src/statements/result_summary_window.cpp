#include "statements/result_summary_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "reports/grid_copy.h"
#include "reports/print_options.h"
#include "statements/trial_balance_window.h"
#include "statements/window_wait.h"
#include "ui/dates.h"
#include "ui/dialogs.h"

namespace tolmo::statements {

namespace {

QPointer<WinResVenta>& OpenWindow() {
  static QPointer<WinResVenta> open;
  return open;
}

}  // namespace

WinResVenta::WinResVenta(const core::Session& session, core::Workspace& workspace, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), workspace_(workspace) {
  setObjectName(QStringLiteral("W_ResVenta"));
  setWindowTitle(QString::fromLatin1(kResultSummaryTitle));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(kWidth, kHeight);

  grid_ = new QTableWidget(0, 1, this);
  grid_->setObjectName(QStringLiteral("GR_Resumen"));
  grid_->setHorizontalHeaderLabels({QStringLiteral("Mes")});
  grid_->setColumnWidth(0, 100);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->verticalHeader()->setVisible(false);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* tipo = new QComboBox(this);
  tipo->setObjectName(QStringLiteral("C_Tipo"));
  tipo->addItem(QStringLiteral("Perdidas y ganancias"));
  const int year = session.EJERANY != 0 ? session.EJERANY : session.DMA1.year();
  const auto spinner = [&](const char* name) {
    auto* s = new QSpinBox(this);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(year - 100, year + 100);
    s->setValue(year);
    return s;
  };
  ejer1_ = spinner("Ejer1");
  ejer2_ = spinner("Ejer2");
  auto* box = new QGroupBox(this);
  box->setObjectName(QStringLiteral("R_Acumulado"));
  mensual_ = new QRadioButton(QStringLiteral("Mensual"), box);
  acumulado_ = new QRadioButton(QStringLiteral("Acumulado"), box);
  mensual_->setChecked(true);
  auto* radios = new QHBoxLayout(box);
  radios->addWidget(mensual_);
  radios->addWidget(acumulado_);
  auto* calcular = new QPushButton(QStringLiteral("Calcular"), this);
  calcular->setObjectName(QStringLiteral("B_Calcular"));
  progres_ = new QProgressBar(this);
  progres_->setObjectName(QStringLiteral("P_Progres"));
  reading_ = new QLabel(this);
  reading_->setObjectName(QStringLiteral("L_Ejercicio"));

  auto* controls = new QGridLayout;
  int row = 0;
  controls->addWidget(new QLabel(QStringLiteral("Tipo resumen"), this), row, 0);
  controls->addWidget(tipo, row++, 1);
  controls->addWidget(new QLabel(QStringLiteral("Desde el ejercicio"), this), row, 0);
  controls->addWidget(ejer1_, row++, 1);
  controls->addWidget(new QLabel(QStringLiteral("Hasta el ejercicio"), this), row, 0);
  controls->addWidget(ejer2_, row++, 1);
  controls->addWidget(box, row++, 0, 1, 2);
  controls->addWidget(calcular, row, 0);
  controls->addWidget(reading_, row++, 1);
  controls->addWidget(progres_, row++, 0, 1, 2);
  controls->setRowStretch(row, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(grid_, 1);
  top->addLayout(controls);

  panel_ = new reports::PrintOptionsPanel(session.EMP_IMPRESORA, this, session.RUTAPROGRAMA);
  panel_->print_button()->setObjectName(QStringLiteral("B_Imprimir"));
  panel_->cancel_button()->setObjectName(QStringLiteral("B_Salir"));
  panel_->SetCancelCaption(QStringLiteral("Salir"), QStringLiteral("salir"));
  QPushButton* calc = panel_->AddButton(QStringLiteral("Bt_Calc"), QStringLiteral("Hoja Calc"), QStringLiteral("calc"));
  QPushButton* grafico = panel_->AddButton(QStringLiteral("B_Grafico"), QStringLiteral("Grafico"), QStringLiteral("grafico"));
  // "Hoja Calc", "Grafico", "Imprimir", "Salir".
  for (QPushButton* b : {calc, grafico}) {
    panel_->buttons()->removeWidget(b);
    panel_->buttons()->insertWidget(panel_->buttons()->indexOf(panel_->print_button()), b);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(panel_);

  connect(calcular, &QPushButton::clicked, this, [this] { Calculate(); });
  connect(panel_, &reports::PrintOptionsPanel::printRequested, this, [this] { Print(); });
  connect(calc, &QPushButton::clicked, this, [this] { Spreadsheet(); });
  connect(grafico, &QPushButton::clicked, this, [this] { Chart(); });
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(grid_);
    reports::MENU_GRID(grid_, &menu, {QStringLiteral("COPREGPP"), QStringLiteral("COPTABPP")});
    menu.exec(grid_->viewport()->mapToGlobal(at));
  });
}

WinResVenta::~WinResVenta() { workspace_.Close(QStringLiteral("EST_APU")); }

bool WinResVenta::Calculate() { return Compute(true); }

bool WinResVenta::Compute(bool tell) {
  grid_->setRowCount(0);
  grid_->setColumnCount(1);
  summary_ = SummaryGrid();
  from_year_ = ejer1_->value();
  to_year_ = ejer2_->value();
  const int count = std::max(1, to_year_ - from_year_ + 1);
  progres_->setRange(0, count);
  progres_->setValue(0);
  const std::vector<YearResult> years = ComputeResultSummary(
      workspace_, session_.RUTAPROGRAMA.trimmed(), session_.NUMEMP, from_year_, to_year_, [this](int year) {
        reading_->setText(QString::number(year));
        progres_->setValue(year - from_year_);
        Pump();
      });
  progres_->setValue(count);
  if (years.empty()) {
    if (tell) ui::MsgExclamation(QString::fromLatin1(kNoSummaryData), QStringLiteral("Informacion"));
    return false;
  }
  summary_ = MakeSummaryGrid(years, acumulado_->isChecked());
  FillGrid();
  return true;
}

void WinResVenta::FillGrid() {
  grid_->setColumnCount(summary_.columns());
  grid_->setHorizontalHeaderLabels(summary_.headings);
  for (int c = 1; c < summary_.columns(); ++c) grid_->setColumnWidth(c, 100);
  grid_->setRowCount(13);
  for (int r = 0; r < 13; ++r) {
    const QStringList texts = summary_.RowTexts(r);
    for (int c = 0; c < texts.size(); ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid_->setItem(r, c, item);
    }
  }
  grid_->selectRow(0);
}

bool WinResVenta::HasData() {
  if (Compute(false) && grid_->rowCount() > 0) return true;
  ui::MsgStop(QString::fromLatin1(kNoSummaryData), QStringLiteral("error"));
  return false;
}

bool WinResVenta::Print() {
  if (!HasData()) return false;
  std::unique_ptr<reports::TPRINTBASE> p = panel_->OpenPrint(SummaryIsLandscape(summary_), 5);
  if (!p) return false;
  PrintResultSummary(*p, SessionHead(session_), summary_, from_year_, to_year_);
  p->release();
  return true;
}

bool WinResVenta::Spreadsheet(const QString& folder) {
  if (!HasData()) return false;
  reports::SpreadsheetExport x(reports::ExportTarget::kCalc, QString::fromLatin1(kResultSummaryTitle), folder);
  if (!x.Start()) return false;
  FillResultSummarySheet(x, summary_);
  return x.Finish(summary_.columns());
}

ChartData WinResVenta::ChartOf() const {
  ChartData d;
  d.title = windowTitle();
  d.labels = ui::MonthNameList(1);
  for (int c = 1; c < summary_.columns(); ++c) {
    d.names << summary_.headings[c];
    std::vector<Amount> values;
    for (int m = 0; m < 12; ++m) values.push_back(summary_.values[m][c - 1]);
    d.series.push_back(values);
  }
  return d;
}

bool WinResVenta::Chart(const std::function<void(GraphTest*)>& on_open) {
  if (!HasData()) return false;
  GRAF1(ChartOf(), this, [this] { return panel_->OpenPrint(true, 5); }, on_open);
  return true;
}

WinResVenta* RESVENTA(const core::Session& session, core::Workspace& workspace, QWidget* parent, const QString&) {
  if (OpenWindow()) {
    OpenWindow()->close();
    delete OpenWindow().data();
  }
  auto* w = new WinResVenta(session, workspace, parent);
  OpenWindow() = w;
  w->show();
  return w;
}

}  // namespace tolmo::statements
