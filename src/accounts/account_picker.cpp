/*
 * Shows a modal browse of an account table, either this program's CUENTAS or the outside package's
 * SUBCTA, and writes the chosen code and name into text controls of a calling window. WinBRcue1
 * wraps a TableBrowse: typing in its search box seeks by code or by name, Localizar scans the
 * shown names for a substring, clicking a header changes the index order, and activating a row
 * stores the code and name and accepts. The picker functions open the table in a Workspace of
 * their own, seek the start record, run the dialog and copy its result out. KindOfFolder decides
 * from a folder's name which table and field names apply.
 */
#include "accounts/account_picker.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "accounts/account_master.h"
#include "reports/amount_format.h"
#include "storage/cdx.h"
#include "storage/collation.h"
#include "storage/dbf.h"
#include "storage/key_expr.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/table_browse.h"
#include "ui/table_dialogs.h"
#include "ui/window_placing.h"

namespace tolmo::accounts {

namespace {

// Column positions as Columns builds them; SortBy and NameAt rely on this order.
constexpr int kCodeColumn = 0;
constexpr int kNameColumn = 1;

struct SourceFields {
  QString code, name;
};

// The outside package uses COD and TITULO, and CUENTAS uses CODCTA and NOMCTA. Both the columns
// and Choose read through these names.
SourceFields FieldsOf(WinBRcue1::Source source) {
  if (source == WinBRcue1::Source::kOutside) return {QStringLiteral("COD"), QStringLiteral("TITULO")};
  return {QStringLiteral("CODCTA"), QStringLiteral("NOMCTA")};
}

std::vector<ui::BrowseColumn> Columns(WinBRcue1::Source source) {
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  const SourceFields f = FieldsOf(source);
  // The balance column has no field of its own. For the outside package it is SUMADBEU minus
  // SUMAHBEU, and for CUENTAS it is the stored SALDO. Both are formatted by MIL in 20 places with
  // 2 decimals and trimmed.
  std::function<QString(const core::RecordView&)> balance;
  if (source == WinBRcue1::Source::kOutside) {
    balance = [](const core::RecordView& r) {
      return reports::MIL(r.Number(QStringLiteral("SUMADBEU")) - r.Number(QStringLiteral("SUMAHBEU")), 20, 2)
          .trimmed();
    };
  } else {
    balance = [](const core::RecordView& r) {
      return reports::MIL(r.Number(QStringLiteral("SALDO")), 20, 2).trimmed();
    };
  }
  // Outside codes are text keys and are aligned left; CUENTAS codes are numbers and are aligned
  // right.
  return {
      {QStringLiteral("Codigo"), f.code, 100, source == WinBRcue1::Source::kOutside ? left : right},
      {QStringLiteral("Nombre"), f.name, 250, left},
      {QStringLiteral("Saldo"), QString(), 100, right, balance},
  };
}

bool TableFilesExist(const QString& folder, const QString& table) {
  // Both the table and its index file must be found, otherwise the callers show and write nothing.
  for (const QString& ext : {QStringLiteral(".DBF"), QStringLiteral(".CDX")})
    if (!storage::DbfTable::FindFile(QDir(folder).filePath(table + ext).toStdString())) return false;
  return true;
}

// Writes a value into a control of any of the kinds that show text.
void SetControlText(QWidget* window, const QString& control, const QString& text) {
  // An empty control name, a control not found, or a kind not listed (a non-editable combo
  // included) writes nothing.
  if (control.isEmpty()) return;
  QWidget* w = ui::FindControl(window, control);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable()) {
    combo->setEditText(text);
  }
}

// Width of a character field, for keys written blank-padded.
int FieldWidth(const core::Table& table, const QString& field, int fallback) {
  const storage::DbfTable& dbf = table.cursor().table();
  const int i = dbf.FieldIndex(field.toStdString());
  return i < 0 ? fallback : dbf.fields()[static_cast<size_t>(i)].length;
}

QString OutsideCodeKey(const core::Table& table, const QString& code) {
  // With a 12-wide COD, " 4300001" becomes "4300001" followed by five blanks. A longer code is cut
  // to the width.
  return code.trimmed().leftJustified(FieldWidth(table, QStringLiteral("COD"), 12), QLatin1Char(' '), true);
}

// A workspace of the picker's own, asking the retry question like the
// program's. Only its folders are set: the session and the current folder
// stay the program's.
void Prepare(core::Workspace& own, const QString& company_folder) {
  own.SetCompanyFolder(company_folder);
  own.SetDefaultFolder(company_folder);
  ui::InstallRetryQuestion(own);
}

}  // namespace

// --- The window --------------------------------------------------------------

WinBRcue1::WinBRcue1(core::Table* table, Source source, const QString& title, int height,
                     const QString& folder, QWidget* parent)
    : QDialog(parent), table_(table), source_(source) {
  setObjectName(QStringLiteral("WinBRcue1"));
  setWindowTitle(title);
  setModal(true);
  // The width is kWidth for every use; the height is chosen by the caller, either the picker or
  // the query.
  setFixedSize(kWidth, height);
  ui::SetBackground(this, ui::MICOLOR(QStringLiteral("AZULCLARO")));

  auto* layout = new QVBoxLayout(this);
  // The folder label appears only when a folder is given. PlainText keeps a path from being read
  // as markup.
  if (!folder.isEmpty()) {
    auto* label = new QLabel(folder, this);
    label->setObjectName(QStringLiteral("L_Ruta"));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
  }
  browse_ = new ui::TableBrowse(table_, Columns(source_), this);
  browse_->setObjectName(QStringLiteral("BR_Cue1"));
  layout->addWidget(browse_, 1);

  auto* bottom = new QHBoxLayout;
  localizar_ = new QPushButton(ui::BuiltInIcon(QStringLiteral("BUSCAR")), QStringLiteral("Localizar"), this);
  localizar_->setObjectName(QStringLiteral("Bt_Localizar"));
  // Not auto-default, so it does not become the dialog's default button when it takes focus.
  localizar_->setAutoDefault(false);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("T_BuscarNom"));
  search_->setToolTip(QStringLiteral("Buscar subcuenta"));
  search_->setMaxLength(30);
  bottom->addWidget(localizar_);
  bottom->addWidget(search_, 1);
  layout->addLayout(bottom);
  search_->setFocus();

  // Every change to the search text seeks at once. The button instead scans the names for a
  // substring, starting after the current row.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { Search(text); });
  connect(localizar_, &QPushButton::clicked, this, [this] { Localizar(); });
  connect(browse_, &ui::TableBrowse::headerClicked, this, [this](int column) { SortBy(column); });
  // Activating a row chooses the current record; the record number passed by the signal is not
  // used.
  connect(browse_, &ui::TableBrowse::recordActivated, this, [this](uint32_t) { Choose(); });
}

int WinBRcue1::NameOrder() const {
  // For CUENTAS the name order is fixed at 2, the order BR_CUE1 shows.
  if (source_ == Source::kAccounts) return 2;
  // The outside package's name tag, wherever its bag keeps it.
  const storage::CdxFile* bag = table_ ? table_->cursor().index() : nullptr;
  if (bag == nullptr) return 0;
  // Tag orders are 1-based, so tag i is order i + 1. The first tag whose expression mentions
  // TITULO wins, and 0 means there is none.
  for (int i = 0; i < bag->tag_count(); ++i)
    if (QString::fromStdString(bag->tag(i).expression).contains(QStringLiteral("TITULO"), Qt::CaseInsensitive))
      return i + 1;
  return 0;
}

void WinBRcue1::SetOrder(int order) {
  // A null table, order 0 (no name tag) and the current order are ignored. The browse is refreshed
  // only when the order was really changed.
  if (table_ == nullptr || order <= 0 || table_->order() == order) return;
  if (table_->SetOrder(order)) browse_->Refresh();
}

void WinBRcue1::SortBy(int column) {
  // Other columns, such as the balance, do not sort.
  if (column == kCodeColumn) SetOrder(1);
  if (column == kNameColumn) SetOrder(NameOrder());
}

void WinBRcue1::Search(const QString& text) {
  if (table_ == nullptr || !table_->is_open()) return;
  storage::Cursor& cursor = table_->cursor();
  // A text whose value is not 0 is taken as a code. Anything else, including "0" or a name, is
  // taken as a name.
  const int64_t value = TypedCodeValue(text);
  std::string key;
  if (value != 0) {
    // A code search switches to order 1 even when the user sorted by name.
    SetOrder(1);
    if (source_ == Source::kAccounts) {
      key = storage::NumericKey(static_cast<double>(value));
    } else {
      // PCODCTA3 leaves a text without a mark as typed, so "430" is sought softly as "430", while
      // "430.1" is sought as "43000001".
      key = core::FieldFromText(PCODCTA3(text).trimmed()).value_or(std::string());
    }
  } else {
    const int order = NameOrder();
    if (order == 0) return;
    SetOrder(order);
    const std::string bytes = core::FieldFromText(text).value_or(std::string());
    // For CUENTAS the key is always uppercased, and the short-circuit keeps the index from being
    // read. For the outside package it is uppercased only when the name tag's expression contains
    // UPPER.
    const bool upper = source_ == Source::kAccounts ||
                       QString::fromStdString(cursor.index()->tag(order - 1).expression)
                           .contains(QStringLiteral("UPPER"), Qt::CaseInsensitive);
    key = upper ? storage::UpperText(bytes) : bytes;
  }
  // The nearest following record when there is no exact match.
  // A seek that cannot read the index lands past the end, as one that finds nothing.
  const bool sought = cursor.Seek(key, /*soft=*/true).ok();
  browse_->GoToRecord(!sought || cursor.eof() ? table_->RecordCount() + 1 : cursor.recno());
}

QString WinBRcue1::NameAt(int row) const {
  const auto* model = browse_->browse_model();
  // Reads the displayed text of the name column, not the table, so the match is on what the user
  // sees.
  return model->data(model->index(row, kNameColumn), Qt::DisplayRole).toString();
}

bool WinBRcue1::Localizar() {
  const QString text = search_->text().trimmed();
  if (text.isEmpty()) return false;
  const int rows = browse_->browse_model()->rowCount();
  // Without a current row the start is the last row, so the scan begins at row 0.
  const int start = browse_->currentIndex().isValid() ? browse_->currentIndex().row() : rows - 1;
  // The scan wraps around, so the current row is checked last. With 5 rows and row 3 current, rows
  // 4, 0, 1, 2 and 3 are tried. An empty model tries none and shows the message.
  for (int step = 1; step <= rows; ++step) {
    const int row = (start + step) % rows;
    if (NameAt(row).contains(text, Qt::CaseInsensitive)) {
      browse_->GoToRecord(browse_->browse_model()->RecnoAt(row));
      return true;
    }
  }
  ui::MsgInfo(QStringLiteral("No se ha localizado ningun registro"));
  return false;
}

void WinBRcue1::Choose() {
  const uint32_t recno = browse_->CurrentRecord();
  // No current record or no table leaves the dialog open and chosen() false.
  if (recno == 0 || table_ == nullptr) return;
  table_->GoTo(recno);
  const SourceFields f = FieldsOf(source_);
  if (source_ == Source::kAccounts) {
    // A CUENTAS code is its integer as decimal text; an outside code is its trimmed text.
    code_ = QString::number(table_->Integer(f.code));
  } else {
    code_ = table_->Text(f.code).trimmed();
  }
  name_ = table_->Text(f.name);
  // chosen_ is set before accept, so callers can test chosen() after exec().
  chosen_ = true;
  accept();
}

// --- The pickers ---------------------------------------------------------------

bool BR_CUE1(core::Workspace& workspace, int64_t code, QWidget* window, const QString& code_control,
             const QString& name_control) {
  // Passes the number's decimal text, which TypedCodeValue reads back unchanged.
  return BR_CUE1(workspace, QString::number(code), window, code_control, name_control);
}

bool BR_CUE1(core::Workspace& workspace, const QString& code, const QString& window,
             const QString& code_control, const QString& name_control) {
  return BR_CUE1(workspace, code, ui::FindWindow(window), code_control, name_control);
}

bool BR_CUE1(core::Workspace& workspace, const QString& code, QWidget* window,
             const QString& code_control, const QString& name_control) {
  // Uses a workspace of its own, so the caller's open tables, selection and orders are not
  // touched.
  core::Workspace own;
  Prepare(own, workspace.company_folder());
  core::Table* cuentas = own.ABRIRDBF(QStringLiteral("CUENTAS"), QString(), QStringLiteral("CUENTAS"),
                                      QStringLiteral("shared"), workspace.company_folder(), 1);
  if (cuentas == nullptr) {
    ui::MsgStop(QStringLiteral("No se puede abrir el fichero de cuentas"));
    return false;
  }
  // The start record is sought by code value in order 1. The view then switches to order 2 so the
  // list is sorted by name but opens on the account. A code not found starts at record 1. A code
  // typed without a point, such as "43", is sought as 43, not padded.
  const uint32_t start = cuentas->Seek(TypedCodeValue(code)) ? cuentas->recno() : 1;
  cuentas->SetOrder(2);
  WinBRcue1 picker(cuentas, WinBRcue1::Source::kAccounts, QStringLiteral("Subcuentas"),
                   WinBRcue1::kPickerHeight, QString(), window);
  picker.browse()->GoToRecord(start);
  if (window != nullptr) ui::VENTANACENTRAR(&picker, window);
  picker.exec();
  // Controls are written only when a row was chosen. Cancelling returns false and leaves them as
  // they were.
  if (!picker.chosen()) return false;
  SetControlText(window, code_control, picker.code());
  SetControlText(window, name_control, picker.name());
  return true;
}

FolderKind KindOfFolder(const QString& folder) {
  // Case-insensitive substring tests with TOLMO first, so a path containing both names, such as
  // "C:/GRUPOSP/TOLMO", counts as this program's.
  const QString upper = folder.toUpper();
  if (upper.contains(QStringLiteral("TOLMO"))) return FolderKind::kTolmo;
  if (upper.contains(QStringLiteral("GRUPOSP"))) return FolderKind::kOutside;
  return FolderKind::kNone;
}

QString BR_TOLMOCUE(const QString& folder, const QString& code, QWidget* window,
                    const QString& code_control, const QString& name_control) {
  const FolderKind kind = KindOfFolder(folder);
  if (kind == FolderKind::kNone) return QString();
  const QString table_name = kind == FolderKind::kTolmo ? QStringLiteral("CUENTAS") : QStringLiteral("SUBCTA");
  // A folder without both the .DBF and the .CDX of its table returns empty without opening
  // anything.
  if (!TableFilesExist(folder, table_name)) return QString();

  core::Workspace own;
  Prepare(own, folder);
  core::Table* table =
      own.ABRIRDBF(table_name, QString(), table_name, QStringLiteral("shared"), folder, 1);
  if (table == nullptr) return QString();
  // CUENTAS is sought by numeric value and SUBCTA by the blank-padded COD text. The table stays in
  // order 1, so this query lists by code.
  const bool found = kind == FolderKind::kTolmo ? table->Seek(TypedCodeValue(code))
                                                : table->Seek(OutsideCodeKey(*table, code));
  const uint32_t start = found ? table->recno() : 1;
  WinBRcue1 query(table, kind == FolderKind::kTolmo ? WinBRcue1::Source::kAccounts : WinBRcue1::Source::kOutside,
                  QStringLiteral("Consulta de cuentas"), WinBRcue1::kQueryHeight, folder, window);
  query.browse()->GoToRecord(start);
  if (window != nullptr) ui::VENTANACENTRAR(&query, window);
  query.exec();
  if (!query.chosen()) return QString();
  SetControlText(window, code_control, query.code());
  SetControlText(window, name_control, query.name());
  // The chosen code is also returned, and is empty when nothing was chosen.
  return query.code();
}

void BUSCTATOLMO(const QString& folder, const QString& code, QWidget* window, const QString& control) {
  const FolderKind kind = KindOfFolder(folder);
  if (kind == FolderKind::kNone) return;
  // A code of value 0 clears the name control. An unknown folder kind, missing files, an open
  // failure or a code not found leaves the control as it was.
  if (LeadingNumber(PCODCTA3(code)) == 0) {
    SetControlText(window, control, QString());
    return;
  }
  const QString table_name = kind == FolderKind::kTolmo ? QStringLiteral("CUENTAS") : QStringLiteral("SUBCTA");
  if (!TableFilesExist(folder, table_name)) return;
  core::Workspace own;
  Prepare(own, folder);
  core::Table* table =
      own.ABRIRDBF(table_name, QString(), table_name, QStringLiteral("shared"), folder, 1);
  if (table == nullptr) return;
  if (kind == FolderKind::kTolmo) {
    if (table->Seek(TypedCodeValue(code))) SetControlText(window, control, table->Text(QStringLiteral("NOMCTA")));
  } else if (table->Seek(OutsideCodeKey(*table, code))) {
    SetControlText(window, control, table->Text(QStringLiteral("TITULO")));
  }
}

}  // namespace tolmo::accounts
