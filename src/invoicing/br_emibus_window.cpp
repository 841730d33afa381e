#include "invoicing/br_emibus_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "accounts/selection_keeper.h"
#include "core/company_registry.h"
#include "invoicing/issued_invoices.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icons.h"

namespace tolmo::invoicing {

namespace {

QString Key(const EmibusRow& r, int order) {
  if (order == 1) return InvoiceKey(r.series, r.number);
  return r.customer.toUpper().leftJustified(30, QLatin1Char(' ')) +
         (r.date.isValid() ? r.date.toString(QStringLiteral("yyyyMMdd")) : QString(8, QLatin1Char(' ')));
}

QString PlainAmount(core::Amount a) { return QString::fromStdString(a.ToString(2)); }

}  // namespace

EmibusSeek EmibusSeekFor(const QString& text, bool number_order) {
  EmibusSeek s;
  QString t = text.trimmed();
  if (number_order) {
    t.remove(QLatin1Char('-'));
    if (!t.isEmpty() && t.back().isLetter()) {
      s.series = t.back().toUpper();
      t.chop(1);
    }
    s.number = t.trimmed().toLongLong();
    return s;
  }
  const int64_t value = t.toLongLong();
  if (value != 0) {
    s.number = value;
    return s;
  }
  s.by_number = false;
  s.name = text.toUpper();
  return s;
}

std::vector<EmibusRow> EmibusRows(core::Workspace& ws, const QString& folder, int order) {
  accounts::SelectionKeeper keep(ws);
  std::vector<EmibusRow> rows;
  const bool own = QDir::cleanPath(folder) == QDir::cleanPath(ws.company_folder());
  const QString alias = own ? QStringLiteral("FAC92") : QStringLiteral("FAC92_B");
  core::Table* t = ws.ABRIRDBF(QStringLiteral("FAC92"), QString(), alias, QStringLiteral("shared"), folder);
  if (t != nullptr && QDir::cleanPath(t->folder()) != QDir::cleanPath(folder)) {
    ws.Close(alias);
    t = ws.ABRIRDBF(QStringLiteral("FAC92"), QString(), alias, QStringLiteral("shared"), folder);
  }
  if (t == nullptr) return rows;
  accounts::PositionKeeper position(*t);
  t->SetOrder(order);
  for (t->GoTop(); !t->eof(); t->Skip(1)) {
    EmibusRow r;
    r.recno = t->recno();
    r.series = t->Text(QStringLiteral("SERFAC"));
    r.number = t->Integer(QStringLiteral("NFAC"));
    r.date = t->Date(QStringLiteral("FFAC"));
    r.customer = t->Text(QStringLiteral("CLIENTE"));
    r.account = t->Integer(QStringLiteral("CODCTA"));
    r.total = t->Number(QStringLiteral("TFAC"));
    r.pending = t->Number(QStringLiteral("PEND"));
    r.entry = t->Integer(QStringLiteral("ASIENTO"));
    rows.push_back(r);
  }
  return rows;
}

int EmibusSeekRow(const std::vector<EmibusRow>& rows, int order, const EmibusSeek& seek) {
  if (rows.empty()) return -1;
  // A number is sought on the key order; the rows in name order are then
  // searched for that invoice (the browse stays in its order).
  if (seek.by_number) {
    const QString key = InvoiceKey(seek.series, seek.number);
    if (order == 1) {
      const auto it = std::lower_bound(rows.begin(), rows.end(), key, [](const EmibusRow& r, const QString& k) {
        return Key(r, 1) < k;
      });
      return it == rows.end() ? static_cast<int>(rows.size()) - 1 : static_cast<int>(it - rows.begin());
    }
    int best = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
      const QString k = Key(rows[i], 1);
      if (k >= key && (best < 0 || k < Key(rows[best], 1))) best = static_cast<int>(i);
    }
    return best < 0 ? static_cast<int>(rows.size()) - 1 : best;
  }
  const auto it = std::lower_bound(rows.begin(), rows.end(), seek.name, [](const EmibusRow& r, const QString& k) {
    return Key(r, 2) < k;
  });
  return it == rows.end() ? static_cast<int>(rows.size()) - 1 : static_cast<int>(it - rows.begin());
}

int EmibusLocate(const std::vector<EmibusRow>& rows, int from, const QString& text) {
  if (rows.empty() || text.trimmed().isEmpty()) return -1;
  const int n = static_cast<int>(rows.size());
  const QString wanted = text.trimmed();
  for (int step = 1; step < n; ++step) {
    const int i = ((from < 0 ? -1 : from) + step) % n;
    if (rows[i].customer.contains(wanted, Qt::CaseInsensitive) ||
        PlainAmount(rows[i].total).contains(wanted, Qt::CaseInsensitive))
      return i;
  }
  return -1;
}

QString EmibusCopyLine(const EmibusRow& r) {
  const auto comma = [](core::Amount a) { return PlainAmount(a).replace(QLatin1Char('.'), QLatin1Char(',')); };
  return QStringList{QString::number(r.number) + r.series.trimmed(), QString::number(r.account),
                     r.customer.trimmed(), r.date.toString(QStringLiteral("dd-MM-yyyy")), comma(r.total),
                     comma(r.pending)}
      .join(QLatin1Char('\t'));
}

BrowseCompanyCombo::BrowseCompanyCombo(core::Workspace& ws, const QString& program_folder, int company,
                                       QWidget* parent)
    : QComboBox(parent) {
  setObjectName(QStringLiteral("C_Empresa"));
  const QString own = QDir::cleanPath(ws.company_folder());
  int start = 0;
  for (const core::RegistryEntry& e : core::ARUTAEMP(ws, program_folder, QString::fromLatin1(core::kKindQuelvora))) {
    BrowseCompany c;
    c.name = e.label;
    c.folder = QDir::toNativeSeparators(QDir(program_folder).filePath(e.folder_name.trimmed()));
    c.number = e.number.trimmed().toInt();
    if (company != 0 ? c.number == company : QDir::cleanPath(c.folder) == own)
      start = static_cast<int>(companies_.size());
    companies_.push_back(c);
  }
  if (companies_.empty())
    companies_.push_back(BrowseCompany{QString::number(company), ws.company_folder(), company});
  for (const BrowseCompany& c : companies_) addItem(c.name);
  setCurrentIndex(start);
}

QString BrowseCompanyCombo::folder() const {
  const int i = currentIndex();
  return i >= 0 && i < static_cast<int>(companies_.size()) ? companies_[i].folder : QString();
}

int BrowseCompanyCombo::number() const {
  const int i = currentIndex();
  return i >= 0 && i < static_cast<int>(companies_.size()) ? companies_[i].number : 0;
}

void ConnectInvoiceBrowse(QDialog* browse, QComboBox* company, QLineEdit* search, QPushButton* locate,
                          QPushButton* quit, QTableWidget* grid, const InvoiceBrowseActions& a) {
  QObject::connect(company, &QComboBox::currentIndexChanged, browse, a.company_changed);
  QObject::connect(search, &QLineEdit::textChanged, browse, a.search);
  QObject::connect(locate, &QPushButton::clicked, browse, a.locate);
  QObject::connect(quit, &QPushButton::clicked, browse, &QDialog::reject);
  QObject::connect(grid, &QTableWidget::cellDoubleClicked, browse, [choose = a.choose](int r, int) { choose(r); });
  QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, browse, [order = a.order](int section) {
    if (section == 0) order(1);
    if (section == 2) order(2);
  });
  QObject::connect(grid, &QWidget::customContextMenuRequested, browse, [browse, grid, a](const QPoint& at) {
    QMenu menu(browse);
    QObject::connect(menu.addAction(QStringLiteral("Copiar registro")), &QAction::triggered, browse, a.copy_row);
    QObject::connect(menu.addAction(a.group_caption), &QAction::triggered, browse, a.copy_group);
    menu.exec(grid->viewport()->mapToGlobal(at));
  });
}

Winfacbus1::Winfacbus1(core::Workspace& workspace, const QString& program_folder, int company,
                       const QString& series, int64_t number, const QString& name, QWidget* parent)
    : QDialog(parent), workspace_(workspace), program_folder_(program_folder) {
  setObjectName(QStringLiteral("Winfacbus1"));
  setWindowTitle(QStringLiteral("Facturas emitidas"));
  setFixedSize(580, 430);
  ui::SetBackground(this, ui::MICOLOR(QStringLiteral("NARANJA")));

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Empresa:"), this));
  empresa_ = new BrowseCompanyCombo(workspace_, program_folder, company, this);
  top->addWidget(empresa_, 1);
  layout->addLayout(top);

  auto* search = new QHBoxLayout;
  busnom_ = new QLineEdit(this);
  busnom_->setObjectName(QStringLiteral("T_BusNom"));
  busnom_->setMaxLength(30);
  search->addWidget(busnom_, 1);
  auto* localizar = new QPushButton(QStringLiteral("Localizar"), this);
  localizar->setObjectName(QStringLiteral("Bt_Localizar"));
  localizar->setIcon(ui::ButtonIcon(QStringLiteral("buscar"), program_folder));
  search->addWidget(localizar);
  layout->addLayout(search);

  grid_ = new QTableWidget(0, 6, this);
  grid_->setObjectName(QStringLiteral("BR_fac1"));
  grid_->setHorizontalHeaderLabels({QStringLiteral("factura"), QStringLiteral("Fecha"), QStringLiteral("Nombre"),
                                    QStringLiteral("Importe"), QStringLiteral("Pendiente"), QStringLiteral("Asiento")});
  const int widths[] = {50, 70, 170, 80, 80, 75};
  for (int c = 0; c < 6; ++c) grid_->setColumnWidth(c, widths[c]);
  grid_->verticalHeader()->setVisible(false);
  grid_->verticalHeader()->setDefaultSectionSize(20);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(grid_, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  auto* salir = new QPushButton(QStringLiteral("Salir"), this);
  salir->setObjectName(QStringLiteral("Bt_Salir"));
  salir->setIcon(ui::ButtonIcon(QStringLiteral("salir"), program_folder));
  bottom->addWidget(salir);
  layout->addLayout(bottom);
  for (QPushButton* b : {localizar, salir}) b->setAutoDefault(false);

  // Start position: the invoice, else the customer, else the first record;
  // the browse then runs in name order.
  order_ = 1;
  Reload(0);
  int row = 0;
  if (number != 0) {
    EmibusSeek s;
    s.series = series.trimmed().isEmpty() ? QStringLiteral("A") : series.trimmed();
    s.number = number;
    row = EmibusSeekRow(rows_, 1, s);
  }
  const uint32_t start_recno = row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row].recno : 0;
  order_ = 2;
  Reload(start_recno);
  if (number == 0 && !name.trimmed().isEmpty()) {
    EmibusSeek s;
    s.by_number = false;
    s.name = name.toUpper();
    SelectRow(EmibusSeekRow(rows_, 2, s));
  }

  ConnectInvoiceBrowse(this, empresa_, busnom_, localizar, salir, grid_,
                       {[this](int i) { CompanyChanged(i); }, [this](const QString& t) { Search(t); },
                        [this] { Locate(); }, [this](int r) { ChooseRow(r); }, [this](int o) { SetOrder(o); },
                        [this] { CopyRow(); }, [this] { CopyCustomerRows(); },
                        QStringLiteral("Copiar registros cliente")});
  busnom_->setFocus();
}

int Winfacbus1::current_row() const { return grid_->currentRow(); }

void Winfacbus1::Reload(uint32_t keep_recno) {
  rows_ = EmibusRows(workspace_, empresa_->folder(), order_);
  Fill();
  int row = 0;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].recno == keep_recno) row = static_cast<int>(i);
  SelectRow(rows_.empty() ? -1 : row);
}

void Winfacbus1::Fill() {
  grid_->setRowCount(static_cast<int>(rows_.size()));
  const QColor pending_colour(255, 200, 200);
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const EmibusRow& r = rows_[i];
    const QString texts[6] = {QString::number(r.number) + r.series.trimmed(),
                              r.date.toString(QStringLiteral("dd-MM-yy")),
                              r.customer,
                              PlainAmount(r.total),
                              PlainAmount(r.pending),
                              QString::number(r.entry)};
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      if (c >= 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      item->setBackground(r.pending.IsZero() ? QColor(Qt::white) : pending_colour);
      grid_->setItem(i, c, item);
    }
  }
}

void Winfacbus1::SelectRow(int row) {
  if (row < 0 || row >= grid_->rowCount()) return;
  grid_->setCurrentCell(row, 0);
  grid_->selectRow(row);
}

void Winfacbus1::SetOrder(int order) {
  if (order == order_) return;
  const int row = current_row();
  const uint32_t recno = row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row].recno : 0;
  order_ = order;
  Reload(recno);
}

void Winfacbus1::Search(const QString& text) {
  SelectRow(EmibusSeekRow(rows_, order_, EmibusSeekFor(text, order_ == 1)));
}

void Winfacbus1::Locate() {
  if (busnom_->text().trimmed().isEmpty()) return;
  const int found = EmibusLocate(rows_, current_row(), busnom_->text());
  if (found < 0) {
    ui::MsgInfo(QStringLiteral("No se ha localizado ningun registro"));
    return;
  }
  SelectRow(found);
}

void Winfacbus1::CompanyChanged(int) { Reload(0); }

void Winfacbus1::ChooseRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  choice_ = EmibusChoice{rows_[row].recno, empresa_->folder(), empresa_->number()};
  accept();
}

void Winfacbus1::CopyRow() {
  const int row = current_row();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  QApplication::clipboard()->setText(EmibusCopyLine(rows_[row]));
  ui::MsgInfo(QStringLiteral("El texto se ha copiado al portapapeles"));
}

void Winfacbus1::CopyCustomerRows() {
  const int row = current_row();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  QString text;
  {
    ui::WaitMessage wait(QStringLiteral("Copiando datos al portapapeles"));
    const int64_t account = rows_[row].account;
    int first = row, last = row;
    while (first > 0 && rows_[first - 1].account == account) --first;
    while (last + 1 < static_cast<int>(rows_.size()) && rows_[last + 1].account == account) ++last;
    for (int i = first; i <= last; ++i) text += EmibusCopyLine(rows_[i]) + QStringLiteral("\r\n");
  }
  QApplication::clipboard()->setText(text);
  ui::MsgInfo(QStringLiteral("El texto se ha copiado al portapapeles"));
}

EmibusChoice BR_EMIBUS(core::Workspace& workspace, const QString& program_folder, int company,
                       int session_company, const QString& series, int64_t number,
                       const QString& name, QWidget* parent) {
  Winfacbus1 browse(workspace, program_folder, company == 0 ? session_company : company, series,
                    number, name, parent ? parent : ui::Dialogs().main_window());
  browse.exec();
  return browse.choice();
}

}  // namespace tolmo::invoicing
