#include "journal/winbrasi1_window.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <cstdlib>

#include "accounts/account_master.h"
#include "reports/amount_format.h"
#include "storage/key_expr.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/table_browse.h"
#include "ui/window_placing.h"

namespace tolmo::journal {
namespace {

// The fields of the two journals the browse shows, in column order.
struct JournalFields {
  const char* number;
  const char* account;
  const char* text;
  const char* debit;
  const char* credit;
};
constexpr JournalFields kOwnFields = {"NASI", "CODCTA", "NOMAPU", "DEBE", "HABER"};
constexpr JournalFields kOutsideFields = {"ASIEN", "SUBCTA", "CONCEPTO", "EURODEBE", "EUROHABER"};

bool IsOutsideFolder(const QString& folder) { return folder.toUpper().contains(QLatin1String("GRUPOSP")); }

QString AmountColumn(const core::RecordView& r, const char* field) {
  return reports::MIL(r.Number(QString::fromLatin1(field)), 17, 2).trimmed();
}

std::vector<ui::BrowseColumn> Columns(const JournalFields& f) {
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  const QString number = QString::fromLatin1(f.number);
  const QString account = QString::fromLatin1(f.account);
  return {
      {QStringLiteral("Asiento"), number, 50, right,
       [number](const core::RecordView& r) { return QString::number(r.Integer(number)); }},
      {QStringLiteral("Fecha"), QStringLiteral("FECHA"), 85, Qt::AlignCenter, nullptr},
      // The outside package keeps the code as text; both show its value.
      {QStringLiteral("Cuenta"), account, 100, right,
       [account](const core::RecordView& r) {
         const int64_t code = accounts::LeadingNumber(r.Text(account));
         return code == 0 ? QString() : QString::number(code);
       }},
      {QStringLiteral("Apunte"), QString::fromLatin1(f.text), 200, left, nullptr},
      {QStringLiteral("Debe"), QString::fromLatin1(f.debit), 100, right,
       [f](const core::RecordView& r) { return AmountColumn(r, f.debit); }},
      {QStringLiteral("Haber"), QString::fromLatin1(f.credit), 100, right,
       [f](const core::RecordView& r) { return AmountColumn(r, f.credit); }},
  };
}

}  // namespace

WinBRasi1::WinBRasi1(const QString& folder, const QString& table, int64_t number,
                     const ui::WindowServices& services, QWidget* parent)
    : QDialog(parent), services_(services), folder_(folder), outside_(IsOutsideFolder(folder)) {
  setObjectName(QStringLiteral("WinBRasi1"));
  setWindowTitle(QStringLiteral("Consulta de asientos"));
  setFixedSize(kWidth, kHeight);
  ui::SetBackground(this, ui::MICOLOR(QStringLiteral("AMARILLOHUEVO")));

  const JournalFields& fields = outside_ ? kOutsideFields : kOwnFields;
  // A private workspace for the browsed folder: the session's stays.
  own_.SetCompanyFolder(folder_);
  table_ = outside_ ? own_.ABRIRDBF(QStringLiteral("DIARIO"), QString(), QString(), QStringLiteral("shared"),
                                    folder_, 3)
                    : own_.ABRIRDBF(table.trimmed().isEmpty() ? QStringLiteral("APUNTES") : table.trimmed(),
                                    QString(), QString(), QStringLiteral("shared"), folder_, 1);

  auto* layout = new QVBoxLayout(this);
  auto* search = new QHBoxLayout;
  search->addWidget(new QLabel(QStringLiteral("Buscar"), this));
  buscar_ = new QLineEdit(this);
  buscar_->setObjectName(QStringLiteral("T_BuscarNom"));
  buscar_->setMaxLength(30);
  buscar_->setFixedWidth(200);
  search->addWidget(buscar_);
  search->addStretch(1);
  layout->addLayout(search);

  browse_ = new ui::TableBrowse(table_, Columns(fields), this);
  browse_->setObjectName(QStringLiteral("br_asi1"));
  browse_->verticalHeader()->setVisible(false);
  // The whole row is selected: bold headings everywhere would not fit the
  // narrow "Asiento" column.
  browse_->horizontalHeader()->setHighlightSections(false);
  QPalette white = browse_->palette();
  white.setColor(QPalette::Base, ui::MICOLOR(QStringLiteral("BLANCO")));
  browse_->setPalette(white);
  const QString number_field = QString::fromLatin1(fields.number);
  // Consecutive entries stand apart: odd numbers on light green, even on light blue.
  browse_->browse_model()->SetRowColors([number_field](const core::RecordView& r) -> std::optional<QColor> {
    return std::llabs(r.Integer(number_field)) % 2 == 1 ? QColor(200, 255, 200) : QColor(200, 200, 255);
  });
  browse_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(browse_, 1);

  connect(buscar_, &QLineEdit::textChanged, this, [this](const QString& text) { SearchTyped(text); });
  connect(browse_, &ui::TableBrowse::recordActivated, this, [this](uint32_t recno) { Choose(recno); });
  connect(browse_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("Copiar descripcion")), &QAction::triggered, this,
            [this] { CopyDescription(); });
    connect(menu.addAction(QStringLiteral("Duplicar asiento")), &QAction::triggered, this,
            [this] { DuplicateEntry(); });
    menu.exec(browse_->viewport()->mapToGlobal(at));
  });

  if (table_ != nullptr && !GoToEntry(number)) {
    table_->GoBottom();
    browse_->GoToRecord(table_->eof() ? 0 : table_->recno());
  }
  buscar_->setFocus();
}

WinBRasi1::~WinBRasi1() {
  browse_->browse_model()->SetTable(nullptr);
  own_.CLOSETABLES();
}

int64_t WinBRasi1::SelectedEntry() const {
  const uint32_t recno = browse_->CurrentRecord();
  if (table_ == nullptr || recno == 0) return 0;
  table_->GoTo(recno);
  return table_->Integer(QString::fromLatin1(outside_ ? kOutsideFields.number : kOwnFields.number));
}

bool WinBRasi1::GoToEntry(int64_t number) {
  if (table_ == nullptr) return false;
  const uint32_t before = browse_->CurrentRecord();
  bool found = false;
  if (table_->cursor().order_key_type() == storage::KeyType::kNumeric) {
    found = table_->Seek(number);
  } else {
    // A journal keyed by the number as text, right-aligned.
    found = table_->Seek(QString::number(number).rightJustified(table_->cursor().order_key_length(),
                                                                 QLatin1Char(' ')));
  }
  if (found) {
    browse_->GoToRecord(table_->recno());
  } else if (before != 0) {
    table_->GoTo(before);
  }
  return found;
}

void WinBRasi1::SearchTyped(const QString& text) { GoToEntry(accounts::LeadingNumber(text)); }

void WinBRasi1::Choose(uint32_t recno) {
  if (recno == 0) return;
  chosen_ = SelectedEntry();
  accept();
}

QString WinBRasi1::CopyDescription() {
  const uint32_t recno = browse_->CurrentRecord();
  if (table_ == nullptr || recno == 0) return QString();
  table_->GoTo(recno);
  const QString text = table_->Text(QString::fromLatin1(outside_ ? kOutsideFields.text : kOwnFields.text));
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  ui::MsgInfo(text, QStringLiteral("Texto del portapapeles"));
  return text;
}

void WinBRasi1::DuplicateEntry() {
  const int64_t number = SelectedEntry();
  if (number == 0 && browse_->CurrentRecord() == 0) return;
  if (!services_.duplicate_entry) {
    ui::MsgInfo(QStringLiteral("La duplicacion de asientos no esta disponible"));
    return;
  }
  const int64_t copy = services_.duplicate_entry(folder_, number, 0);
  browse_->Refresh();
  if (copy == 0 || !GoToEntry(copy)) GoToEntry(number);
}

std::optional<int64_t> BR_ASI1(const core::Session& session, const ui::WindowServices& services,
                               int64_t number, QWidget* window,
                               const QString& control, const QString& table, const QString& folder) {
  const QString dir = folder.trimmed().isEmpty() ? session.RUTAEMP : folder;
  QWidget* main = ui::Dialogs().main_window();
  WinBRasi1 browse(dir, table, number, services, window != nullptr ? window : main);
  if (!browse.table_open()) {
    ui::MsgStop(QStringLiteral("No se puede abrir el fichero de asientos de la carpeta ") +
                QDir::toNativeSeparators(dir));
    return std::nullopt;
  }
  ui::VENTANACENTRAR(&browse, main);
  browse.exec();
  const std::optional<int64_t> chosen = browse.chosen();
  if (chosen && window != nullptr && !control.isEmpty()) {
    if (auto* edit = qobject_cast<QLineEdit*>(ui::FindControl(window, control)))
      edit->setText(QString::number(*chosen));
  }
  return chosen;
}

}  // namespace tolmo::journal
