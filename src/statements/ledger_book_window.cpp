#include "statements/ledger_book_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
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
#include "statements/trial_balance_window.h"
#include "statements/statement_controls.h"
#include "ui/dialogs.h"
#include "ui/window_placing.h"

namespace tolmo::statements {

WinBalMay2::WinBalMay2(const core::Session& session, core::Workspace& workspace, QWidget* parent)
    : QDialog(parent), session_(session), workspace_(workspace) {
  setObjectName(QStringLiteral("W_Imp1"));
  setWindowTitle(QStringLiteral("Imprimir: ") + QString::fromLatin1(kLedgerBookTitle));
  setModal(true);
  resize(kWidth, kHeight);

  code1_ = CodeBox(this, "T_CodCta1", QString());
  code2_ = CodeBox(this, "T_CodCta2", QStringLiteral("99999999"));
  auto* buscar1 = new QPushButton(QStringLiteral("Buscar"), this);
  buscar1->setObjectName(QStringLiteral("Bt_Buscar1"));
  buscar1->setAutoDefault(false);
  auto* buscar2 = new QPushButton(QStringLiteral("Buscar"), this);
  buscar2->setObjectName(QStringLiteral("Bt_Buscar2"));
  buscar2->setAutoDefault(false);
  fec1_ = DatePicker(this, "D_Fec1", session.DMA1);
  fec2_ = DatePicker(this, "D_Fec2", session.DMA2);
  cierre_ = new QComboBox(this);
  cierre_->setObjectName(QStringLiteral("C_Cierre"));
  cierre_->addItems(ClosingLinesTexts());
  feclis_ = DatePicker(this, "D_FecLis", core::Today());
  pagini_ = new QSpinBox(this);
  pagini_->setObjectName(QStringLiteral("T_PagIni"));
  pagini_->setRange(1, 999999999);
  pagini_->setGroupSeparatorShown(true);
  pagini_->setValue(1);
  progres_label_ = new QLabel(QStringLiteral("Cuenta"), this);
  progres_label_->setObjectName(QStringLiteral("L_Progres"));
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
  grid->addWidget(new QLabel(QStringLiteral("Incluir asientos de cierre"), this), row, 0);
  grid->addWidget(cierre_, row++, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Fecha listado"), this), row, 0);
  grid->addWidget(feclis_, row++, 1);
  grid->addWidget(new QLabel(QStringLiteral("Numero pagina"), this), row, 0);
  grid->addWidget(pagini_, row++, 1);
  grid->addWidget(progres_label_, row, 0);
  grid->addWidget(progres_, row++, 1, 1, 2);
  grid->setColumnStretch(1, 1);

  panel_ = new reports::PrintOptionsPanel(session.EMP_IMPRESORA, this, session.RUTAPROGRAMA);
  panel_->SetCancelCaption(QStringLiteral("Salir"), QStringLiteral("salir"));
  panel_->cancel_button()->setObjectName(QStringLiteral("B_Salir"));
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
}

WinBalMay2::~WinBalMay2() = default;

void WinBalMay2::reject() {
  // While the book is being drawn, "Salir" stops it; the dialog stays.
  if (running_) {
    cancelled_ = true;
    return;
  }
  QDialog::reject();
}

LedgerBookRequest WinBalMay2::Request() const {
  LedgerBookRequest r;
  r.from_code = accounts::TypedCodeValue(code1_->text());
  r.to_code = accounts::TypedCodeValue(code2_->text());
  r.first = fec1_->date();
  r.last = fec2_->date();
  r.closing = static_cast<ClosingLines>(cierre_->currentIndex() + 1);
  r.folder = session_.RUTAEMPRESA.trimmed();
  return r;
}

bool WinBalMay2::Print() {
  if (running_) return false;
  const LedgerBookRequest request = Request();
  ListingHead head = SessionHead(session_);
  head.today = feclis_->date();
  LedgerBookHeader header;
  header.from_box = code1_->text();
  header.to_box = code2_->text();
  header.first = request.first;
  header.last = request.last;
  header.first_page = pagini_->value();

  std::unique_ptr<reports::TPRINTBASE> p;
  std::unique_ptr<LedgerBookPrinter> book;
  bool failed = false;
  // The output opens with the first account, once the range is known to
  // hold one.
  auto ensure_open = [&]() -> bool {
    if (book) return true;
    if (failed) return false;
    p = panel_->OpenPrint(false, 5);
    if (!p) {
      failed = true;
      return false;
    }
    book = std::make_unique<LedgerBookPrinter>(*p, head, header);
    book->Begin();
    return true;
  };
  running_ = true;
  cancelled_ = false;
  QString message;
  const LedgerBookOutcome outcome = ForEachLedgerBookAccount(
      workspace_, request,
      [&](const BookAccount& account) {
        if (!ensure_open()) return false;
        book->Account(account);
        return true;
      },
      [&](int done, int total, int64_t code) {
        if (!ensure_open()) return false;
        progres_->setValue(total == 0 ? 100 : done * 100 / total);
        progres_label_->setText(QString::number(code));
        if (on_progress) on_progress(done, total);
        QApplication::processEvents();
        return !cancelled_;
      },
      &message);
  running_ = false;
  // A cancelled book is released unfinished: nothing reaches the printer
  // and no file is written.
  if (book && outcome != LedgerBookOutcome::kCancelled) book->Finish();
  if (p) p->release();
  switch (outcome) {
    case LedgerBookOutcome::kNoAccounts:
      ui::MsgInfo(QString::fromLatin1(kNothingToPrint));
      return false;
    case LedgerBookOutcome::kFailed:
      ui::MsgStop(message);
      return false;
    case LedgerBookOutcome::kCancelled:
      return false;
    case LedgerBookOutcome::kDone:
      break;
  }
  return book != nullptr;
}

void BALMAY2(const core::Session& session, core::Workspace& workspace, QWidget* parent,
             const std::function<void(WinBalMay2*)>& on_open) {
  WinBalMay2 dialog(session, workspace, parent);
  if (parent) ui::VENTANACENTRAR(&dialog, parent);
  if (on_open) on_open(&dialog);
  dialog.exec();
}

}  // namespace tolmo::statements
