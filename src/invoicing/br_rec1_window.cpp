#include "invoicing/br_rec1_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "accounts/selection_keeper.h"
#include "reports/amount_format.h"
#include "ui/colors.h"
#include "ui/dialogs.h"

namespace tolmo::invoicing {

namespace {

QString SortName(const RecRow& r) { return r.supplier.toUpper() + r.date.toString(QStringLiteral("yyyyMMdd")); }

}  // namespace

std::vector<RecRow> RecRows(core::Workspace& ws, const QString& folder, int order) {
  std::vector<RecRow> rows;
  accounts::SelectionKeeper keep(ws);
  const bool own = folder.isEmpty() || QDir::cleanPath(folder) == QDir::cleanPath(ws.company_folder());
  const QString alias = own ? QStringLiteral("FACREB") : QStringLiteral("FACREB_O");
  core::Table* t = ws.ABRIRDBF(QStringLiteral("FACREB"), QString(), alias, QStringLiteral("shared"),
                               folder.isEmpty() ? ws.company_folder() : folder, 1);
  if (t == nullptr) return rows;
  accounts::PositionKeeper position(*t);
  for (t->GoTop(); !t->eof(); t->Skip(1)) {
    RecRow r;
    r.recno = t->recno();
    r.registration = t->Integer(QStringLiteral("NREG"));
    r.date = t->Date(QStringLiteral("FREG"));
    r.supplier = t->Text(QStringLiteral("NOMCTA")).trimmed();
    r.reference = t->Text(QStringLiteral("REF")).trimmed();
    r.account = t->Integer(QStringLiteral("CODIGO"));
    r.total = t->Number(QStringLiteral("TFAC"));
    r.pending = t->Number(QStringLiteral("PEND"));
    r.entry = t->Integer(QStringLiteral("ASIENTO"));
    rows.push_back(r);
  }
  if (order == 2)
    std::stable_sort(rows.begin(), rows.end(), [](const RecRow& a, const RecRow& b) { return SortName(a) < SortName(b); });
  return rows;
}

int RecSeekRow(const std::vector<RecRow>& rows, int order, const QString& text) {
  if (rows.empty()) return -1;
  bool number = false;
  const int64_t n = text.trimmed().toLongLong(&number);
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool at = order == 1 ? (number && n != 0 && rows[i].registration >= n)
                               : SortName(rows[i]) >= text.trimmed().toUpper();
    if (at) return static_cast<int>(i);
  }
  return static_cast<int>(rows.size()) - 1;
}

int RecLocate(const std::vector<RecRow>& rows, int from, const QString& text, bool by_reference) {
  const int n = static_cast<int>(rows.size());
  for (int k = 1; k <= n; ++k) {
    const int i = ((from < 0 ? -1 : from) + k) % n;
    const QString& field = by_reference ? rows[i].reference : rows[i].supplier;
    if (field.contains(text.trimmed(), Qt::CaseInsensitive)) return i;
  }
  return -1;
}

QString RecCopyLine(const RecRow& r) {
  const auto comma = [](core::Amount a) {
    return QString::fromStdString(a.ToString(2)).replace(QLatin1Char('.'), QLatin1Char(','));
  };
  return QStringList{QString::number(r.registration), QString::number(r.account), r.supplier.trimmed(),
                     r.date.toString(QStringLiteral("dd-MM-yyyy")), r.reference.trimmed(), comma(r.total),
                     comma(r.pending)}
      .join(QLatin1Char('\t'));
}

QString RecSupplierLines(const std::vector<RecRow>& rows, int row) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return QString();
  const int64_t account = rows[row].account;
  int first = row, last = row;
  while (first > 0 && rows[first - 1].account == account) --first;
  while (last + 1 < static_cast<int>(rows.size()) && rows[last + 1].account == account) ++last;
  QString text;
  for (int i = first; i <= last; ++i) text += RecCopyLine(rows[i]) + QStringLiteral("\r\n");
  return text;
}

void CopyRecRows(const std::vector<RecRow>& rows, int row, bool whole_supplier) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  QString text;
  if (whole_supplier) {
    ui::WaitMessage wait(QStringLiteral("Copiando datos al portapapeles"));
    text = RecSupplierLines(rows, row);
  } else {
    text = RecCopyLine(rows[row]);
  }
  QApplication::clipboard()->setText(text);
  ui::MsgInfo(QStringLiteral("El texto se ha copiado al portapapeles"));
}

QTableWidget* MakeRecGrid(QWidget* parent, const QString& name, const QString& first_heading) {
  auto* grid = new QTableWidget(0, 7, parent);
  grid->setObjectName(name);
  grid->setHorizontalHeaderLabels({first_heading, QStringLiteral("Fecha"), QStringLiteral("Nombre"),
                                   QStringLiteral("Factura"), QStringLiteral("Importe"), QStringLiteral("Pendiente"),
                                   QStringLiteral("Asiento")});
  const int widths[] = {55, 80, 175, 70, 100, 100, 75};
  for (int c = 0; c < 7; ++c) grid->setColumnWidth(c, widths[c]);
  grid->verticalHeader()->setVisible(false);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  return grid;
}

void FillRecGrid(QTableWidget* grid, const std::vector<RecRow>& rows) {
  grid->setRowCount(static_cast<int>(rows.size()));
  const QColor pending(255, 200, 200);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const RecRow& r = rows[i];
    const QStringList cells{QString::number(r.registration), r.date.toString(QStringLiteral("dd-MM-yyyy")), r.supplier,
                            r.reference, reports::MIL(r.total, 16, 2).trimmed(), reports::MIL(r.pending, 16, 2).trimmed(),
                            QString::number(r.entry)};
    for (int c = 0; c < 7; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (c == 0 || c >= 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (!r.pending.IsZero()) item->setBackground(pending);
      grid->setItem(i, c, item);
    }
  }
}

WinBRrec1::WinBRrec1(core::Workspace& workspace, const QString& folder, int64_t registration, QWidget* parent)
    : QDialog(parent), workspace_(workspace), folder_(folder) {
  setObjectName(QStringLiteral("WinBRrec1"));
  setWindowTitle(QStringLiteral("Facturas recibidas"));
  setFixedSize(700, 470);
  ui::SetBackground(this, ui::MICOLOR(QStringLiteral("VERDECLARO")));
  auto* layout = new QVBoxLayout(this);
  grid_ = MakeRecGrid(this, QStringLiteral("br_rec1"), QStringLiteral("Registro"));
  layout->addWidget(grid_, 1);
  auto* bottom = new QHBoxLayout;
  buscar_ = new QLineEdit(this);
  buscar_->setObjectName(QStringLiteral("T_BuscarNom"));
  buscar_->setMaxLength(30);
  by_name_ = new QRadioButton(QStringLiteral("Nombre"), this);
  by_reference_ = new QRadioButton(QStringLiteral("Factura"), this);
  by_name_->setObjectName(QStringLiteral("R_TipLoc1"));
  by_reference_->setObjectName(QStringLiteral("R_TipLoc2"));
  by_name_->setChecked(true);
  auto* localizar = new QPushButton(QStringLiteral("Localizar"), this);
  localizar->setObjectName(QStringLiteral("Bt_Localizar"));
  auto* salir = new QPushButton(QStringLiteral("Salir"), this);
  salir->setObjectName(QStringLiteral("Bt_Salir"));
  bottom->addWidget(buscar_, 1);
  bottom->addWidget(by_name_);
  bottom->addWidget(by_reference_);
  bottom->addWidget(localizar);
  bottom->addWidget(salir);
  layout->addLayout(bottom);
  connect(buscar_, &QLineEdit::textChanged, this, [this](const QString& t) { Search(t); });
  connect(localizar, &QPushButton::clicked, this, [this] { Locate(); });
  connect(salir, &QPushButton::clicked, this, &QDialog::reject);
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ChooseRow(row); });
  connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
    if (c == 0) SetOrder(1);
    if (c == 2) SetOrder(2);
  });
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("Copiar registro")), &QAction::triggered, this, [this] { CopyRow(); });
    connect(menu.addAction(QStringLiteral("Copiar registros proveedor")), &QAction::triggered, this,
            [this] { CopySupplierRows(); });
    menu.exec(grid_->viewport()->mapToGlobal(at));
  });
  rows_ = RecRows(workspace_, folder_, order_);
  Fill();
  int start = static_cast<int>(rows_.size()) - 1;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].registration == registration) start = static_cast<int>(i);
  SelectRow(start);
}

int WinBRrec1::current_row() const { return grid_->currentRow(); }

void WinBRrec1::Fill() { FillRecGrid(grid_, rows_); }

void WinBRrec1::SelectRow(int row) {
  if (row < 0 || row >= grid_->rowCount()) return;
  grid_->selectRow(row);
  grid_->scrollToItem(grid_->item(row, 0));
}

void WinBRrec1::SetOrder(int order) {
  const int row = current_row();
  const uint32_t keep = row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row].recno : 0;
  order_ = order;
  rows_ = RecRows(workspace_, folder_, order_);
  Fill();
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].recno == keep) SelectRow(static_cast<int>(i));
}

void WinBRrec1::Search(const QString& text) {
  bool number = false;
  const int64_t n = text.trimmed().toLongLong(&number);
  const int order = number && n != 0 ? 1 : 2;
  if (order != order_) SetOrder(order);
  SelectRow(RecSeekRow(rows_, order_, text));
}

void WinBRrec1::Locate() {
  const int row = RecLocate(rows_, current_row(), buscar_->text(), by_reference_->isChecked());
  if (row < 0) {
    ui::MsgInfo(QStringLiteral("No se ha localizado ningun registro"));
    return;
  }
  SelectRow(row);
}

void WinBRrec1::ChooseRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  chosen_ = rows_[row].registration;
  accept();
}

void WinBRrec1::CopyRow() { CopyRecRows(rows_, current_row(), false); }

void WinBRrec1::CopySupplierRows() { CopyRecRows(rows_, current_row(), true); }

int64_t BR_REC1(core::Workspace& workspace, const QString& folder, int64_t registration, QWidget* parent) {
  WinBRrec1 browse(workspace, folder, registration, parent);
  browse.exec();
  return browse.chosen();
}

}  // namespace tolmo::invoicing
