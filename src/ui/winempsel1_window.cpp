#include "ui/winempsel1_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/company_registry.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/table_browse.h"
#include "ui/winbremp1_window.h"

namespace tolmo::ui {

WinEmpSel1::WinEmpSel1(core::Session& session, core::Workspace& workspace,
                       std::function<void()> company_selected, QWidget* parent)
    : QWidget(parent, Qt::Window),
      session_(session),
      workspace_(workspace),
      company_selected_(std::move(company_selected)) {
  setObjectName(QStringLiteral("WinEmpSel1"));
  setWindowTitle(QStringLiteral("Seleccionar empresa"));
  resize(kWidth, kHeight);
  SetBackground(this, MICOLOR(QStringLiteral("TURQUESA")));
  table_ = core::OpenRegistry(own_, session_.RUTAPROGRAMA);

  auto* layout = new QVBoxLayout(this);
  browse_ = new TableBrowse(table_, CompanyBrowseColumns(), this);
  browse_->setObjectName(QStringLiteral("BR_emp1"));
  browse_->setFixedHeight(200);
  layout->addWidget(browse_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  seleccionar_ = new QPushButton(QStringLiteral("Seleccionar"), this);
  seleccionar_->setObjectName(QStringLiteral("Bt_Seleccionar"));
  seleccionar_->setToolTip(QStringLiteral("Seleccionar empresa"));
  salir_ = new QPushButton(QStringLiteral("Salir"), this);
  salir_->setObjectName(QStringLiteral("Bt_Salir"));
  salir_->setToolTip(QStringLiteral("Salir"));
  for (QPushButton* b : {seleccionar_, salir_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  layout->addStretch(1);

  connect(browse_, &TableBrowse::recordActivated, this, [this](uint32_t recno) { Select(recno); });
  connect(browse_, &TableBrowse::headerClicked, this, [this](int column) {
    if (table_ != nullptr && (column == 0 || column == 1)) {
      table_->SetOrder(column + 1);
      browse_->Refresh();
    }
  });
  connect(seleccionar_, &QPushButton::clicked, this, [this] { Select(); });
  connect(salir_, &QPushButton::clicked, this, [this] { close(); });

  browse_->GoToRecord(static_cast<uint32_t>(session_.RECNOEMPRESA));
}

WinEmpSel1::~WinEmpSel1() { Release(); }

void WinEmpSel1::Release() {
  browse_->browse_model()->SetTable(nullptr);
  table_ = nullptr;
  own_.CLOSETABLES();
}

bool WinEmpSel1::Select() { return Select(browse_->CurrentRecord()); }

bool WinEmpSel1::Select(uint32_t recno) {
  if (recno == 0) return false;
  // The selection closes every table of the program's workspace and, through
  // the window handling, this window: nothing of it is used afterwards.
  core::Session& session = session_;
  std::function<void()> handling = company_selected_;
  if (!handling) handling = [&session] { SelectedCompanyWindows(session); };
  const bool selected =
      core::SELEC_EMPRESA(session_, workspace_, QStringLiteral("EMPRESA"), static_cast<int>(recno),
                          [&session, handling] {
                            handling();
                            MsgInfo(QStringLiteral("Se ha seleccionado la empresa\n") + session.NOMEMPRESA,
                                    QString::fromUtf8("Atención"));
                          });
  // Only a failed selection leaves this window to itself.
  if (!selected) {
    MsgStop(QStringLiteral("No se ha podido seleccionar la empresa"));
    browse_->Refresh();
  }
  return selected;
}

void WinEmpSel1::closeEvent(QCloseEvent* event) {
  Release();
  event->accept();
}

void SelectedCompanyWindows(const core::Session& session) {
  QWidget* main = Dialogs().main_window();
  if (main != nullptr) main->setWindowTitle(core::VERSION_PROGRAMA() + QStringLiteral(" - ") + session.NOMEMPRESA);
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    QPointer<QWidget> guard(w);
    if (guard && guard != main && guard->isVisible() && qobject_cast<QMenu*>(guard) == nullptr) guard->close();
  }
  QCoreApplication::processEvents();
}

QWidget* BR_EMPSEL1(core::Session& session, core::Workspace& workspace, QWidget* parent,
                    std::function<void()> company_selected) {
  core::ActiveFunction active("BR_EMPSEL1");
  auto* window = new WinEmpSel1(session, workspace, std::move(company_selected), parent);
  if (!window->registry_open()) {
    delete window;
    MsgStop(QStringLiteral("No se puede abrir el fichero de empresas"));
    return nullptr;
  }
  return window;
}

}  // namespace tolmo::ui
