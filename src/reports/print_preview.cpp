#include "reports/print_preview.h"

#include <QGuiApplication>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/dialogs.h"

namespace tolmo::reports {

namespace {

double PixelsPerMm(int zoom) { return zoom * 1.25; }

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

PagePreviewWindow::PagePreviewWindow(const RecordedDocument& doc, const PrinterChoice& to, QWidget* parent)
    : QDialog(parent), doc_(doc), to_(to) {
  NotePreviewOpened();
  setObjectName(QStringLiteral("W_Preview"));
  setWindowTitle(QStringLiteral("Vista previa: ") + doc_.title);
  zoom_ = std::clamp(doc_.preview_scale, kMinZoom, kMaxZoom);

  auto* bar = new QHBoxLayout;
  previous_ = Button(this, "Bt_Anterior", QStringLiteral("< Anterior"));
  next_ = Button(this, "Bt_Siguiente", QStringLiteral("Siguiente >"));
  page_label_ = new QLabel(this);
  page_label_->setObjectName(QStringLiteral("L_Hoja"));
  page_label_->setMinimumWidth(110);
  page_label_->setAlignment(Qt::AlignCenter);
  zoom_in_ = Button(this, "Bt_Ampliar", QStringLiteral("Ampliar +"));
  zoom_out_ = Button(this, "Bt_Reducir", QStringLiteral("Reducir -"));
  auto* print = Button(this, "Bt_Imprimir", QStringLiteral("Imprimir"));
  auto* close = Button(this, "Bt_Cerrar", QStringLiteral("Cerrar"));
  bar->addWidget(previous_);
  bar->addWidget(page_label_);
  bar->addWidget(next_);
  bar->addSpacing(16);
  bar->addWidget(zoom_out_);
  bar->addWidget(zoom_in_);
  bar->addStretch();
  bar->addWidget(print);
  bar->addWidget(close);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("S_Pagina"));
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_->setBackgroundRole(QPalette::Dark);
  image_ = new QLabel;
  image_->setObjectName(QStringLiteral("L_Pagina"));
  image_->setFrameShape(QFrame::Box);
  scroll_->setWidget(image_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(scroll_, 1);

  connect(previous_, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
  connect(zoom_in_, &QPushButton::clicked, this, [this] { SetZoom(zoom_ + 1); });
  connect(zoom_out_, &QPushButton::clicked, this, [this] { SetZoom(zoom_ - 1); });
  connect(print, &QPushButton::clicked, this, [this] { Print(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  // Wide enough for the page at its zoom, as high as the screen allows.
  QSizeF mm = doc_.pages.empty() ? QSizeF(210, 297) : doc_.pages.front().size_mm;
  QSize want(qRound(mm.width() * PixelsPerMm(zoom_)) + 60, qRound(mm.height() * PixelsPerMm(zoom_)) + 90);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QSize avail = screen->availableGeometry().size() * 0.9;
    want = want.boundedTo(avail);
  }
  resize(want.expandedTo(QSize(640, 400)));
  Refresh();
}

PagePreviewWindow::~PagePreviewWindow() { NotePreviewClosed(); }

void PagePreviewWindow::ShowPage(int index) {
  if (doc_.pages.empty()) return;
  page_ = std::clamp(index, 0, static_cast<int>(doc_.pages.size()) - 1);
  Refresh();
}

void PagePreviewWindow::SetZoom(int zoom) {
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  Refresh();
}

void PagePreviewWindow::Refresh() {
  const int pages = static_cast<int>(doc_.pages.size());
  page_label_->setText(QStringLiteral("Hoja %1 de %2").arg(pages ? page_ + 1 : 0).arg(pages));
  previous_->setEnabled(page_ > 0);
  next_->setEnabled(page_ + 1 < pages);
  zoom_in_->setEnabled(zoom_ < kMaxZoom);
  zoom_out_->setEnabled(zoom_ > kMinZoom);
  if (pages == 0) {
    image_->setPixmap(QPixmap());
    image_->resize(1, 1);
    return;
  }
  QImage page = RenderPageImage(doc_.pages[page_], PixelsPerMm(zoom_));
  image_->setPixmap(QPixmap::fromImage(page));
  image_->resize(page.size());
}

void PagePreviewWindow::Print() {
  PrinterChoice to = to_;
  if (to.printer.isEmpty() && to.output_file.isEmpty()) to.printer = Printing().DefaultPrinter();
  if (to.output_file.isEmpty() && !Printing().Printers().contains(to.printer)) {
    ui::MsgStop(Printing().Printers().isEmpty() ? QStringLiteral("No hay ninguna impresora instalada")
                                                : QStringLiteral("No se puede abrir la impresora ") + to.printer);
    return;
  }
  if (!Printing().PrintPages(doc_, to))
    ui::MsgStop(QStringLiteral("No se puede abrir la impresora ") + to.printer);
}

}  // namespace tolmo::reports
