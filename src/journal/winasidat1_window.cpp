#include "journal/winasidat1_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "accounts/account_master.h"
#include "accounts/account_picker.h"
#include "core/clock.h"
#include "journal/winbrasi1_window.h"
#include "reports/amount_edit.h"
#include "reports/grid_copy.h"
#include "ui/closed_year.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icons.h"

namespace tolmo::journal {
namespace {

using core::Amount;

LedgerOpener& Ledger() {
  static LedgerOpener opener;
  return opener;
}

// NOMAPU holds 40 characters; the cell editor takes no more.
class LineTextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(40);
    return editor;
  }
};

// The account column shows the code right-aligned in the eight places of CODCTA.
QString CodeText(int64_t code) {
  return code == 0 ? QString() : QString::number(code).rightJustified(8, QLatin1Char(' '));
}

QString AmountText(Amount value) { return QString::fromStdString(value.ToString(3)); }

QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment, bool editable) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  return item;
}

}  // namespace

void SetLedgerOpener(LedgerOpener opener) { Ledger() = std::move(opener); }

WinAsiDat1::WinAsiDat1(core::Session& session, core::Workspace& workspace, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), workspace_(workspace) {
  setObjectName(QStringLiteral("WinAsiDat1"));
  setWindowTitle(QStringLiteral("Asientos"));
  setFixedSize(kWidth, kHeight);
  ui::SetBackground(this, ui::MICOLOR(QStringLiteral("ARENA")));
  BuildForm();
  asiento_->setText(QStringLiteral("0"));
  fecha_->setDate(core::Today());
  Recompute();
  SetEditing(false);
  qApp->installEventFilter(this);
}

WinAsiDat1::~WinAsiDat1() = default;

void WinAsiDat1::BuildForm() {
  const QString program = session_.RUTAPROGRAMA;
  auto button = [this, &program](const QString& name, const QString& caption, const QString& icon) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    if (!icon.isEmpty()) b->setIcon(ui::ButtonIcon(icon, program));
    return b;
  };
  auto read_only = [this](const QString& name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    ui::MICOLOR_ENABLED(false, e);
    return e;
  };

  auto* layout = new QVBoxLayout(this);

  // Entry number, date, table and the row buttons.
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Asiento"), this));
  asiento_ = new QLineEdit(this);
  asiento_->setObjectName(QStringLiteral("T_Asiento"));
  asiento_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  asiento_->setValidator(new QIntValidator(0, static_cast<int>(kLastEntryNumber), asiento_));
  asiento_->setMaxLength(6);
  asiento_->setFixedWidth(80);
  top->addWidget(asiento_);
  buscar_ = button(QStringLiteral("Bt_Buscar"), QStringLiteral("Buscar"), QStringLiteral("buscar"));
  top->addWidget(buscar_);
  top->addSpacing(12);
  top->addWidget(new QLabel(QStringLiteral("Fecha"), this));
  fecha_ = new QDateEdit(this);
  fecha_->setObjectName(QStringLiteral("D_FecApu"));
  fecha_->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
  fecha_->setCalendarPopup(true);
  fecha_->setFixedWidth(110);
  top->addWidget(fecha_);
  top->addSpacing(12);
  cierre_group_ = new QGroupBox(this);
  cierre_group_->setObjectName(QStringLiteral("R_Cierre"));
  auto* options = new QHBoxLayout(cierre_group_);
  options->setContentsMargins(8, 2, 8, 2);
  opt_apuntes_ = new QRadioButton(QStringLiteral("Apuntes"), cierre_group_);
  opt_apuntes_->setObjectName(QStringLiteral("R_Cierre1"));
  opt_cierre_ = new QRadioButton(QStringLiteral("Cierre"), cierre_group_);
  opt_cierre_->setObjectName(QStringLiteral("R_Cierre2"));
  opt_apuntes_->setChecked(true);
  options->addWidget(opt_apuntes_);
  options->addWidget(opt_cierre_);
  top->addWidget(cierre_group_);
  top->addStretch(1);
  linea_nueva_ = button(QStringLiteral("Bt_LineaNueva"), QStringLiteral("Linea"), QStringLiteral("nuevo"));
  linea_eliminar_ =
      button(QStringLiteral("Bt_LineaEliminar"), QStringLiteral("Linea"), QStringLiteral("eliminar"));
  top->addWidget(linea_nueva_);
  top->addWidget(linea_eliminar_);
  layout->addLayout(top);

  // The entry's lines.
  grid_ = new QTableWidget(0, kColumns, this);
  grid_->setObjectName(QStringLiteral("GR_Apuntes"));
  grid_->setHorizontalHeaderLabels({QStringLiteral("Linea"), QStringLiteral("Cuenta"), QStringLiteral("Descripcion"),
                                    QStringLiteral("Apunte"), QStringLiteral("Debe"), QStringLiteral("Haber")});
  const int widths[kColumns] = {50, 100, 150, 200, 100, 100};
  for (int c = 0; c < kColumns; ++c) grid_->setColumnWidth(c, widths[c]);
  grid_->horizontalHeader()->setStretchLastSection(false);
  grid_->verticalHeader()->setVisible(false);
  grid_->verticalHeader()->setDefaultSectionSize(22);
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  const reports::AmountMask cell_mask = reports::AmountMask::Parse(QStringLiteral("9,999,999,999.99"));
  grid_->setItemDelegateForColumn(kApunte, new LineTextDelegate(grid_));
  grid_->setItemDelegateForColumn(kDebe, new reports::AmountDelegate(grid_, cell_mask));
  grid_->setItemDelegateForColumn(kHaber, new reports::AmountDelegate(grid_, cell_mask));
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  QPalette white = grid_->palette();
  white.setColor(QPalette::Base, ui::MICOLOR(QStringLiteral("BLANCO")));
  grid_->setPalette(white);
  layout->addWidget(grid_, 1);

  // The selected row's account.
  auto* account = new QHBoxLayout;
  account->addWidget(new QLabel(QStringLiteral("Cuenta"), this));
  codcta_ = read_only(QStringLiteral("T_CodCta"));
  codcta_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  codcta_->setFixedWidth(90);
  account->addWidget(codcta_);
  nomcta_ = read_only(QStringLiteral("T_NomCta"));
  account->addWidget(nomcta_, 1);
  account->addWidget(new QLabel(QStringLiteral("Saldo"), this));
  impcta_ = new reports::AmountEdit(this, reports::AmountMask::Standard());
  impcta_->setObjectName(QStringLiteral("T_ImpCta"));
  ui::MICOLOR_ENABLED(false, impcta_);
  impcta_->setFixedWidth(140);
  account->addWidget(impcta_);
  mayor_ = button(QStringLiteral("Bt_Mayor"), QStringLiteral("Mayor"), QStringLiteral("mayor"));
  account->addWidget(mayor_);
  layout->addLayout(account);

  auto* balance = new QHBoxLayout;
  balance->addStretch(1);
  balance->addWidget(new QLabel(QStringLiteral("Cuadre asiento"), this));
  cuadre_ = new reports::AmountEdit(this, reports::AmountMask::Standard());
  cuadre_->setObjectName(QStringLiteral("T_Cuadre"));
  cuadre_->setReadOnly(true);
  cuadre_->setFixedWidth(140);
  balance->addWidget(cuadre_);
  layout->addLayout(balance);

  auto* buttons = new QHBoxLayout;
  nuevo_ = button(QStringLiteral("Bt_Nuevo"), QStringLiteral("Nuevo"), QStringLiteral("nuevo"));
  modificar_ = button(QStringLiteral("Bt_Modificar"), QStringLiteral("Modificar"), QStringLiteral("modificar"));
  guardar_ = button(QStringLiteral("Bt_Guardar"), QStringLiteral("Guardar"), QStringLiteral("guardar"));
  cancelar_ = button(QStringLiteral("Bt_Cancelar"), QStringLiteral("Cancelar"), QStringLiteral("cancelar"));
  eliminar_ = button(QStringLiteral("Bt_Eliminar"), QStringLiteral("Eliminar"), QStringLiteral("eliminar"));
  salir_ = button(QStringLiteral("Bt_Salir"), QStringLiteral("Salir"), QStringLiteral("salir"));
  for (QPushButton* b : {nuevo_, modificar_, guardar_, cancelar_, eliminar_, salir_}) {
    b->setMinimumHeight(34);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  connect(asiento_, &QLineEdit::editingFinished, this, [this] { LoadTyped(); });
  connect(buscar_, &QPushButton::clicked, this, [this] { SearchEntry(); });
  connect(opt_cierre_, &QRadioButton::toggled, this, [this](bool) { TableSwitched(); });
  connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { CellChanged(item); });
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    if (!filling_) ShowAccount(row);
  });
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    FillContextMenu(&menu);
    menu.exec(grid_->viewport()->mapToGlobal(at));
  });
  connect(linea_nueva_, &QPushButton::clicked, this, [this] { AddRow(); });
  connect(linea_eliminar_, &QPushButton::clicked, this, [this] { RemoveRow(); });
  connect(mayor_, &QPushButton::clicked, this, [this] { OpenLedger(); });
  connect(nuevo_, &QPushButton::clicked, this, [this] { NewEntry(); });
  connect(modificar_, &QPushButton::clicked, this, [this] { Modify(); });
  connect(guardar_, &QPushButton::clicked, this, [this] { Save(); });
  connect(cancelar_, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(eliminar_, &QPushButton::clicked, this, [this] { DeleteEntry(); });
  connect(salir_, &QPushButton::clicked, this, [this] { close(); });
}

void WinAsiDat1::FillContextMenu(QMenu* menu) {
  connect(menu->addAction(QString::fromUtf8("Añadir linea")), &QAction::triggered, this, [this] { AddRow(); });
  connect(menu->addAction(QStringLiteral("Eliminar linea")), &QAction::triggered, this, [this] { RemoveRow(); });
  menu->addSeparator();
  connect(menu->addAction(QStringLiteral("Buscar cuenta")), &QAction::triggered, this,
          [this] { SearchAccount(); });
  menu->addSeparator();
  reports::MENU_GRID(grid_, menu,
                     {QStringLiteral("COPCELPP"), QStringLiteral("COPREGPP"), QStringLiteral("COPTABPP")},
                     kCuenta);
}

JournalTable WinAsiDat1::journal_table() const {
  return opt_cierre_->isChecked() ? JournalTable::kCierre : JournalTable::kApuntes;
}

int64_t WinAsiDat1::entry_number() const { return asiento_->text().trimmed().toLongLong(); }

JournalTarget WinAsiDat1::Target() const {
  JournalTarget target;
  target.folder = session_.RUTAEMPRESA;
  target.table = journal_table();
  // A line on an account the chart lacks moves no balance and creates no
  // account.
  target.balance = BalanceUpdate::kExistingAccounts;
  return target;
}

void WinAsiDat1::SetEditing(bool editing) {
  editing_ = editing;
  ui::MICOLOR_ENABLED(editing, fecha_);
  grid_->setEnabled(editing);
  asiento_->setEnabled(!editing);
  for (QPushButton* b : {nuevo_, modificar_, salir_}) b->setEnabled(!editing);
  for (QPushButton* b : {guardar_, cancelar_, eliminar_, linea_nueva_, linea_eliminar_}) b->setEnabled(editing);
  if (editing) {
    fecha_->setFocus();
  } else {
    grid_->setFocus();
  }
}

// --- Loading -------------------------------------------------------------------

void WinAsiDat1::LoadTyped() { Load(LoadTrigger::kLeave); }

void WinAsiDat1::TableSwitched() {
  const JournalTable now = journal_table();
  if (now == shown_table_) return;
  shown_table_ = now;
  Load(LoadTrigger::kSwitchTable);
}

void WinAsiDat1::SearchEntry() {
  const int64_t number = entry_number();
  if (number == 0) return;
  const std::optional<int64_t> chosen =
      BR_ASI1(session_, number, this, QStringLiteral("T_Asiento"), JournalTableName(journal_table()),
              session_.RUTAEMP);
  if (chosen) Load(LoadTrigger::kSearch);
}

void WinAsiDat1::Load(LoadTrigger trigger) {
  const int64_t number = entry_number();
  if (number == 0) {
    switch (trigger) {
      case LoadTrigger::kLeave:
      case LoadTrigger::kSearch:
      case LoadTrigger::kSwitchTable:
        return;
      case LoadTrigger::kCancel:
        grid_->setRowCount(0);
        Recompute();
        ClearAccountBox();
        SetEditing(false);
        return;
      case LoadTrigger::kAfterDelete:
        NewEntry();
        return;
    }
  }
  QString error;
  const std::vector<StoredLine> lines = ReadEntry(workspace_, Target(), number, &error);
  if (!error.isEmpty()) ui::MsgStop(error);
  if (!lines.empty()) {
    fecha_->setDate(lines.front().date);
  } else {
    const QDate today = core::Today();
    fecha_->setDate(session_.DMA1.isValid() ? std::min(today, session_.DMA1) : today);
  }
  filling_ = true;
  grid_->setRowCount(0);
  for (const StoredLine& stored : lines) {
    const int row = grid_->rowCount();
    grid_->insertRow(row);
    const auto account = Account(stored.line.account);
    SetRow(row, stored.line.account, account ? account->first : QString(), stored.line.text,
           stored.line.debit, stored.line.credit);
  }
  Renumber();
  filling_ = false;
  if (grid_->rowCount() > 0) SelectCell(grid_->rowCount() - 1, kCuenta);
  Recompute();
  ShowAccount(grid_->currentRow());
  SetEditing(false);
}

void WinAsiDat1::NewEntry() {
  asiento_->setText(QStringLiteral("0"));
  const std::optional<std::pair<QDate, QString>> last = LastLine();
  const QDate today = core::Today();
  QDate date = session_.DMA2.isValid() ? std::min(today, session_.DMA2) : today;
  if (last && last->first.isValid() && last->first >= session_.DMA1 && last->first <= session_.DMA2)
    date = last->first;
  fecha_->setDate(date);
  grid_->setRowCount(0);
  Recompute();
  ClearAccountBox();
  SetEditing(true);
}

void WinAsiDat1::Modify() {
  if (editing_) return;
  SetEditing(true);
}

void WinAsiDat1::Cancel() { Load(LoadTrigger::kCancel); }

// --- Rows -----------------------------------------------------------------------

void WinAsiDat1::SetRow(int row, int64_t code, const QString& name, const QString& text, Amount debit,
                        Amount credit) {
  const bool was_filling = filling_;
  filling_ = true;
  grid_->setItem(row, kLinea, Cell(QString::number(row + 1), Qt::AlignRight, false));
  QTableWidgetItem* code_item = Cell(CodeText(code), Qt::AlignRight, true);
  code_item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(code));
  grid_->setItem(row, kCuenta, code_item);
  grid_->setItem(row, kDescripcion, Cell(name, Qt::AlignLeft, false));
  grid_->setItem(row, kApunte, Cell(text, Qt::AlignLeft, true));
  grid_->setItem(row, kDebe, Cell(AmountText(debit), Qt::AlignRight, true));
  grid_->setItem(row, kHaber, Cell(AmountText(credit), Qt::AlignRight, true));
  filling_ = was_filling;
}

void WinAsiDat1::Renumber() {
  const bool was_filling = filling_;
  filling_ = true;
  for (int r = 0; r < grid_->rowCount(); ++r) {
    if (QTableWidgetItem* item = grid_->item(r, kLinea)) item->setText(QString::number(r + 1));
  }
  filling_ = was_filling;
}

int64_t WinAsiDat1::RowCode(int row) const {
  const QTableWidgetItem* item = grid_->item(row, kCuenta);
  return item == nullptr ? 0 : item->data(Qt::UserRole).toLongLong();
}

Amount WinAsiDat1::RowAmount(int row, int column) const {
  const QTableWidgetItem* item = grid_->item(row, column);
  return item == nullptr ? Amount() : reports::AmountFromVariant(item->data(Qt::EditRole));
}

void WinAsiDat1::SetRowAmount(int row, int column, Amount value) {
  const bool was_filling = filling_;
  filling_ = true;
  if (QTableWidgetItem* item = grid_->item(row, column)) item->setText(AmountText(value));
  filling_ = was_filling;
}

void WinAsiDat1::SelectCell(int row, int column) {
  if (row < 0 || row >= grid_->rowCount()) return;
  grid_->setCurrentCell(row, column);
}

void WinAsiDat1::AddRow() {
  if (!editing_) return;
  const int row = grid_->rowCount();
  QString text;
  if (entry_number() == kOpeningEntry) {
    text = QStringLiteral("Asiento de apertura");
  } else if (row > 0) {
    text = grid_->item(row - 1, kApunte)->text();
  } else if (const auto last = LastLine()) {
    text = last->second;
  }
  Recompute();
  Amount debit, credit;
  if (difference_.IsNegative()) {
    debit = -difference_;
  } else {
    credit = difference_;
  }
  filling_ = true;
  grid_->insertRow(row);
  SetRow(row, 0, QString(), text, debit, credit);
  filling_ = false;
  SelectCell(row, kCuenta);
  Recompute();
  ShowAccount(row);
}

void WinAsiDat1::RemoveRow() {
  if (!editing_) return;
  const int row = grid_->currentRow();
  if (row < 0 || row >= grid_->rowCount()) return;
  if (!ui::MsgYesNo(QString::fromUtf8("¿Desea eliminar el apunte activo?"))) return;
  const int column = std::max(grid_->currentColumn(), 0);
  filling_ = true;
  grid_->removeRow(row);
  Renumber();
  filling_ = false;
  SelectCell(std::min(row, grid_->rowCount() - 1), column);
  Recompute();
  ShowAccount(grid_->currentRow());
}

void WinAsiDat1::CellChanged(QTableWidgetItem* item) {
  if (filling_ || item == nullptr) return;
  if (item->column() == kCuenta) {
    AccountTyped(item->row());
  } else if (item->column() == kDebe || item->column() == kHaber) {
    AmountTyped(item->row(), item->column());
  }
}

void WinAsiDat1::AccountTyped(int row) {
  QTableWidgetItem* item = grid_->item(row, kCuenta);
  const int64_t previous = item->data(Qt::UserRole).toLongLong();
  const int64_t code = accounts::TypedCodeValue(item->text());
  const auto account = Account(code);
  filling_ = true;
  if (account) {
    item->setText(CodeText(code));
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(code));
    grid_->item(row, kDescripcion)->setText(account->first);
  } else {
    // Not in the chart: the cell goes back to what it held.
    item->setText(CodeText(previous));
  }
  filling_ = false;
  if (account) ShowAccountCode(code);
}

void WinAsiDat1::AmountTyped(int row, int column) {
  const int other = column == kDebe ? kHaber : kDebe;
  // A row never carries both a debit and a credit.
  if (!RowAmount(row, column).IsZero() && !RowAmount(row, other).IsZero()) SetRowAmount(row, other, Amount());
  Recompute();
}

void WinAsiDat1::Recompute() {
  Amount sum;
  for (int r = 0; r < grid_->rowCount(); ++r) sum += RowAmount(r, kDebe) - RowAmount(r, kHaber);
  difference_ = sum;
  cuadre_->setValue(sum);
  QPalette p = cuadre_->palette();
  p.setColor(QPalette::Base, ui::MICOLOR(sum.IsZero() ? QStringLiteral("VERDECLARO") : QStringLiteral("ROJOCLARO")));
  cuadre_->setPalette(p);
}

// --- The account under the grid -------------------------------------------------

std::optional<std::pair<QString, Amount>> WinAsiDat1::Account(int64_t code) {
  if (code == 0) return std::nullopt;
  core::Table* cuentas = workspace_.ABRIRDBF(QStringLiteral("CUENTAS"), QString(), QString(),
                                             QStringLiteral("shared"), session_.RUTAEMPRESA, 1);
  if (cuentas == nullptr || !cuentas->Seek(code)) return std::nullopt;
  return std::make_pair(cuentas->Text(QStringLiteral("NOMCTA")).trimmed(), cuentas->Number(QStringLiteral("SALDO")));
}

void WinAsiDat1::ShowAccount(int row) {
  if (row < 0 || row >= grid_->rowCount()) {
    ClearAccountBox();
    return;
  }
  ShowAccountCode(RowCode(row));
}

void WinAsiDat1::ShowAccountCode(int64_t code) {
  if (code == 0) {
    ClearAccountBox();
    return;
  }
  const auto account = Account(code);
  codcta_->setText(QString::number(code));
  nomcta_->setText(account ? account->first : QString());
  impcta_->setValue(account ? account->second : Amount());
}

void WinAsiDat1::ClearAccountBox() {
  codcta_->clear();
  nomcta_->clear();
  impcta_->setValue(Amount());
}

void WinAsiDat1::SearchAccount() {
  if (!editing_) return;
  const int row = grid_->currentRow();
  if (row < 0) return;
  int64_t start = RowCode(row);
  if (start == 0 && row > 0) start = RowCode(row - 1);
  // The picker writes its choice into the boxes under the grid; they stay
  // empty when nothing is chosen.
  ClearAccountBox();
  const bool chosen =
      accounts::BR_CUE1(workspace_, start, this, QStringLiteral("T_CodCta"), QStringLiteral("T_NomCta"));
  const int64_t code = chosen ? accounts::LeadingNumber(codcta_->text()) : 0;
  if (code == 0) {
    ClearAccountBox();
    return;
  }
  filling_ = true;
  QTableWidgetItem* item = grid_->item(row, kCuenta);
  item->setText(CodeText(code));
  item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(code));
  grid_->item(row, kDescripcion)->setText(nomcta_->text().trimmed());
  filling_ = false;
  ShowAccountCode(code);
}

void WinAsiDat1::OpenLedger() {
  const int64_t code = codcta_->text().trimmed().toLongLong();
  if (!Ledger()) {
    ui::MsgInfo(QStringLiteral("El mayor de subcuentas no esta disponible"));
    return;
  }
  Ledger()(code, session_.DMA1, session_.DMA2, session_.NUMEMP);
}

std::optional<std::pair<QDate, QString>> WinAsiDat1::LastLine() {
  core::Table* journal = workspace_.ABRIRDBF(JournalTableName(journal_table()), QString(), QString(),
                                             QStringLiteral("shared"), session_.RUTAEMPRESA, 1);
  if (journal == nullptr) return std::nullopt;
  journal->GoBottom();
  if (journal->eof()) return std::nullopt;
  return std::make_pair(journal->Date(QStringLiteral("FECHA")), journal->Text(QStringLiteral("NOMAPU")));
}

// --- Saving and deleting ----------------------------------------------------------

Entry WinAsiDat1::GridEntry() const {
  Entry entry;
  entry.date = fecha_->date();
  entry.company = session_.NUMEMP;
  for (int r = 0; r < grid_->rowCount(); ++r) {
    JournalLine line;
    line.account = RowCode(r);
    line.text = grid_->item(r, kApunte)->text();
    line.debit = RowAmount(r, kDebe);
    line.credit = RowAmount(r, kHaber);
    entry.lines.push_back(line);
  }
  return entry;
}

bool WinAsiDat1::Save() {
  if (!editing_) return false;
  for (int r = 0; r < grid_->rowCount(); ++r) {
    if (RowCode(r) == 0) {
      ui::MsgStop(QStringLiteral("No se puede grabar el asiento\nExisten apuntes sin cuenta"),
                  QStringLiteral("error"));
      return false;
    }
  }
  Recompute();
  if (!difference_.IsZero() &&
      !ui::MsgYesNo(QString::fromUtf8("El asiento esta descuadrado\n¿Desea grabarlo?")))
    return false;
  const QDate date = fecha_->date();
  if ((session_.DMA1.isValid() && date < session_.DMA1) || (session_.DMA2.isValid() && date > session_.DMA2)) {
    if (!ui::MsgYesNo(QString::fromUtf8("La fecha del asiento esta fuera del ejercicio\n¿Desea grabarlo?")))
      return false;
  }
  const int64_t number = entry_number();
  PostingResult result;
  {
    ui::WaitMessage wait(QStringLiteral("Contabilizando asiento...."));
    result = number != 0 ? ReplaceEntry(workspace_, Target(), number, GridEntry())
                         : PostNewEntry(workspace_, Target(), NumberingVariant::kEditor, GridEntry());
  }
  if (!result.ok()) {
    ui::MsgStop(result.message);
    return false;
  }
  asiento_->setText(QString::number(result.number));
  ui::MsgInfo(QStringLiteral("Los datos han sido guardados"), QStringLiteral("Datos guardados"));
  // The grid shows what the table now holds.
  Load(LoadTrigger::kCancel);
  return true;
}

void WinAsiDat1::DeleteEntry() {
  if (!editing_) return;
  if (!ui::MsgYesNo(QString::fromUtf8("¿Desea eliminar el asiento activo?"))) return;
  std::optional<PostingResult> result;
  {
    ui::WaitMessage wait(QStringLiteral("Procesando los datos...."));
    const int64_t number = entry_number();
    if (number != 0) result = RemoveEntry(workspace_, Target(), number);
    Load(LoadTrigger::kAfterDelete);
  }
  if (result && !result->ok()) ui::MsgStop(result->message);
}

// --- Window events -------------------------------------------------------------

bool WinAsiDat1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() == Qt::Key_Plus && (key->modifiers() & Qt::KeypadModifier) && widget != nullptr &&
        widget->window() == this) {
      // The keypad "+" adds a row while editing and does nothing otherwise.
      AddRow();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void WinAsiDat1::closeEvent(QCloseEvent* event) {
  // Closing while editing gives the grid up.
  editing_ = false;
  qApp->removeEventFilter(this);
  workspace_.CLOSETABLES();
  event->accept();
}

QWidget* ASIDAT(core::Session& session, core::Workspace& workspace, QWidget* parent) {
  if (!ui::EJER_CERRADO(session.EJERCERRADO, QStringLiteral("VER"))) return nullptr;
  return new WinAsiDat1(session, workspace, parent);
}

}  // namespace tolmo::journal
