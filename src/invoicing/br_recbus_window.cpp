#include "invoicing/br_recbus_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icons.h"

namespace tolmo::invoicing {

int RecbusStartRow(const std::vector<RecRow>& rows, int64_t number, const QString& name, bool last) {
  if (rows.empty()) return -1;
  if (number != 0) {
    // Soft seek on the registration number: the number itself, else the
    // next one above it, else the highest.
    int best = -1;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].registration >= number && (best < 0 || rows[i].registration < rows[best].registration))
        best = static_cast<int>(i);
    if (best >= 0) return best;
    for (size_t i = 0; i < rows.size(); ++i)
      if (best < 0 || rows[i].registration > rows[best].registration) best = static_cast<int>(i);
    return best;
  }
  const QString wanted = name.trimmed().toUpper();
  if (!wanted.isEmpty()) {
    int row = RecSeekRow(rows, 2, wanted);
    if (last && rows[row].supplier.toUpper().startsWith(wanted)) {
      while (row + 1 < static_cast<int>(rows.size()) && rows[row + 1].supplier.toUpper().startsWith(wanted)) ++row;
    }
    return row;
  }
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].recno == 1) return static_cast<int>(i);
  return 0;
}

WinRecbus1::WinRecbus1(core::Workspace& workspace, const QString& program_folder, int company, int64_t number,
                       const QString& name, bool last, QWidget* parent)
    : QDialog(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("Winfacbus1"));
  setWindowTitle(QStringLiteral("Facturas recibidas"));
  setFixedSize(700, 470);
  ui::SetBackground(this, ui::MICOLOR(QStringLiteral("VERDECLARO")));

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Empresa:"), this));
  empresa_ = new BrowseCompanyCombo(workspace_, program_folder, company, this);
  top->addWidget(empresa_, 1);
  layout->addLayout(top);

  grid_ = MakeRecGrid(this, QStringLiteral("br_recbus"), QStringLiteral("Codigo"));
  layout->addWidget(grid_, 1);

  auto* bottom = new QHBoxLayout;
  busnom_ = new QLineEdit(this);
  busnom_->setObjectName(QStringLiteral("T_BusNom"));
  busnom_->setMaxLength(30);
  by_name_ = new QRadioButton(QStringLiteral("Nombre"), this);
  by_name_->setObjectName(QStringLiteral("R_TipLoc1"));
  by_reference_ = new QRadioButton(QStringLiteral("Factura"), this);
  by_reference_->setObjectName(QStringLiteral("R_TipLoc2"));
  by_name_->setChecked(true);
  auto* localizar = new QPushButton(QStringLiteral("Localizar"), this);
  localizar->setObjectName(QStringLiteral("Bt_Localizar"));
  localizar->setIcon(ui::ButtonIcon(QStringLiteral("buscar"), program_folder));
  auto* salir = new QPushButton(QStringLiteral("Salir"), this);
  salir->setObjectName(QStringLiteral("Bt_Salir"));
  salir->setIcon(ui::ButtonIcon(QStringLiteral("salir"), program_folder));
  bottom->addWidget(busnom_, 1);
  bottom->addWidget(by_name_);
  bottom->addWidget(by_reference_);
  bottom->addWidget(localizar);
  bottom->addWidget(salir);
  layout->addLayout(bottom);
  for (QPushButton* b : {localizar, salir}) b->setAutoDefault(false);

  // The start is found in name order, the order the browse runs in.
  order_ = 2;
  rows_ = RecRows(workspace_, empresa_->folder(), order_);
  FillRecGrid(grid_, rows_);
  SelectRow(RecbusStartRow(rows_, number, name, last));

  ConnectInvoiceBrowse(this, empresa_, busnom_, localizar, salir, grid_,
                       {[this](int i) { CompanyChanged(i); }, [this](const QString& t) { Search(t); },
                        [this] { Locate(); }, [this](int r) { ChooseRow(r); }, [this](int o) { SetOrder(o); },
                        [this] { CopyRow(); }, [this] { CopySupplierRows(); },
                        QStringLiteral("Copiar registros proveedor")});
  busnom_->setFocus();
}

int WinRecbus1::current_row() const { return grid_->currentRow(); }

void WinRecbus1::Reload(uint32_t keep_recno) {
  rows_ = RecRows(workspace_, empresa_->folder(), order_);
  FillRecGrid(grid_, rows_);
  int row = 0;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].recno == keep_recno) row = static_cast<int>(i);
  SelectRow(rows_.empty() ? -1 : row);
}

void WinRecbus1::SelectRow(int row) {
  if (row < 0 || row >= grid_->rowCount()) return;
  grid_->setCurrentCell(row, 0);
  grid_->selectRow(row);
  grid_->scrollToItem(grid_->item(row, 0));
}

void WinRecbus1::SetOrder(int order) {
  if (order == order_) return;
  const int row = current_row();
  order_ = order;
  Reload(row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row].recno : 0);
}

void WinRecbus1::Search(const QString& text) {
  bool number = false;
  const int64_t n = text.trimmed().toLongLong(&number);
  SetOrder(number && n != 0 ? 1 : 2);
  SelectRow(RecSeekRow(rows_, order_, text));
}

void WinRecbus1::Locate() {
  if (busnom_->text().trimmed().isEmpty()) return;
  const int row = RecLocate(rows_, current_row(), busnom_->text(), by_reference_->isChecked());
  if (row < 0) {
    ui::MsgInfo(QStringLiteral("No se ha localizado ningun registro"));
    return;
  }
  SelectRow(row);
}

void WinRecbus1::CompanyChanged(int) { Reload(0); }

void WinRecbus1::ChooseRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  choice_ = RecbusChoice{rows_[row].recno, empresa_->folder(), empresa_->number()};
  accept();
}

void WinRecbus1::CopyRow() { CopyRecRows(rows_, current_row(), false); }

void WinRecbus1::CopySupplierRows() { CopyRecRows(rows_, current_row(), true); }

RecbusChoice BR_RECBUS(core::Workspace& workspace, const QString& program_folder, int company, int64_t number,
                       const QString& name, bool last, QWidget* parent) {
  WinRecbus1 browse(workspace, program_folder, company, number, name, last,
                    parent ? parent : ui::Dialogs().main_window());
  browse.exec();
  return browse.choice();
}

}  // namespace tolmo::invoicing
