/*
 * Converts account codes between their typed, short and stored forms, looks up account names in
 * CUENTAS and plan entries in PGC, and posts amounts to the CUENTAS balance and to the outside
 * package's SUBCTA totals. The code helpers are plain text and number functions built on
 * LeadingNumber and PadWithZeros, with PCODCTA1 as the base that the other typed-code helpers go
 * through. Each routine that opens a table first takes a SelectionKeeper on the workspace and then
 * a PositionKeeper on the table, so the caller's selected table, record and order come back when
 * those keepers go out of scope. Balance writes lock the record before reading the old value and
 * commit before unlocking.
 */
#include "accounts/account_master.h"

#include <QDir>

#include "accounts/chart_template.h"
#include "accounts/selection_keeper.h"
#include "core/record_fill.h"
#include "core/session.h"
#include "storage/dbf.h"

namespace tolmo::accounts {

namespace {

// The width of a complete code, and also the length every typed code is padded or cut to.
constexpr int kCodeDigits = 8;

bool HasShortFormMark(const QString& text) {
  return text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(','));
}

// This is called only after HasShortFormMark, so at least one mark is there. The earlier mark
// splits the text, so in "4.310,25" the point wins: the left part "4" gives 40000000, and the
// right part "310,25" reads as 310.
int MarkPosition(const QString& text) {
  const int point = static_cast<int>(text.indexOf(QLatin1Char('.')));
  const int comma = static_cast<int>(text.indexOf(QLatin1Char(',')));
  if (point < 0) return comma;
  if (comma < 0) return point;
  return std::min(point, comma);
}

// Only trailing whitespace goes. Leading blanks stay and count toward the eight characters
// PadWithZeros fills, so "  43" becomes "  430000" and reads as 430000.
QString RightTrimmed(const QString& text) {
  qsizetype n = text.size();
  while (n > 0 && text.at(n - 1).isSpace()) --n;
  return text.left(n);
}

// PADR(text, 8, "0"): filled with zeros or cut to eight characters.
QString PadWithZeros(const QString& text) {
  return text.leftJustified(kCodeDigits, QLatin1Char('0'), true);
}

bool FileExists(const QString& folder, const QString& name) {
  // Tests presence only; the optional result of FindFile is not used.
  return storage::DbfTable::FindFile(QDir(folder).filePath(name).toStdString()).has_value();
}

// Empty when the table has no such field. Otherwise the field's raw bytes are decoded from code
// page 850 and right-trimmed.
QString Cp850Field(const core::Table& table, const QString& field) {
  const storage::DbfTable& dbf = table.cursor().table();
  const int i = dbf.FieldIndex(field.toStdString());
  if (i < 0) return QString();
  return RightTrimmed(FromCodePage850(dbf.FieldBytes(i)));
}

// The alias TOLMO_SALDOCUENTA opens CUENTAS of another folder under, so that
// the company's own CUENTAS (and the windows working on it) stay open.
constexpr const char* kOtherFolderAlias = "CUENTASOTRO";

}  // namespace

// --- Account codes --------------------------------------------------------

int64_t CodeLevel(int64_t code, int n) {
  // CodeLevel(43000001, 3) divides by 10^5 and gives 430. A code with fewer than eight digits
  // counts as zero-filled on the left, so CodeLevel(43, 2) is 0.
  if (n >= kCodeDigits) return code;
  if (n <= 0) return 0;
  int64_t divisor = 1;
  for (int i = n; i < kCodeDigits; ++i) divisor *= 10;
  return code / divisor;
}

int64_t LeadingNumber(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
    negative = text.at(i) == QLatin1Char('-');
    ++i;
  }
  int64_t value = 0;
  int digits = 0;
  // Only ASCII digits are taken. Digits past the eighteenth are counted but not added, so the
  // value stays under 10^18 and cannot overflow int64. For example, "  -0043x" gives -43.
  for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
    if (digits < 18) value = value * 10 + (text.at(i).unicode() - '0');
    ++digits;
  }
  return negative ? -value : value;
}

QString PCODCTA3(const QString& typed) {
  if (!HasShortFormMark(typed)) return typed;
  // rightJustified does not cut, so a sum above eight digits comes out longer than eight
  // characters.
  return QString::number(PCODCTA1(typed)).rightJustified(kCodeDigits, QLatin1Char(' '));
}

int64_t PCODCTA1(const QString& typed) {
  if (!HasShortFormMark(typed)) return LeadingNumber(PadWithZeros(RightTrimmed(typed)));
  const int mark = MarkPosition(typed);
  // An empty left part pads to "00000000", so ".5" is 0 + 5.
  const QString left = typed.left(mark).trimmed();
  // The right part is added, not placed: "430.12345" gives 43000000 + 12345 = 43012345. A right
  // part of more than four digits therefore reaches into the plan digits.
  const QString right = typed.mid(mark + 1).trimmed().left(kCodeDigits);
  return LeadingNumber(PadWithZeros(left)) + LeadingNumber(right);
}

int64_t TypedCodeValue(const QString& typed) { return LeadingNumber(PCODCTA3(typed)); }

QString PCODCTA2(int64_t code) {
  if (code == 0) return QString(kCodeDigits, QLatin1Char(' '));
  // The code is not padded with zeros here, so 43 becomes "43" followed by six blanks. A code
  // longer than eight digits is not cut.
  return QString::number(code).leftJustified(kCodeDigits, QLatin1Char(' '));
}

QString PCODCTA4(int64_t code) {
  if (code == 0) return QString();
  // Right-justified, so character 3 is the fourth digit of an eight-digit code and a blank for
  // shorter ones.
  const QString digits = QString::number(code).rightJustified(kCodeDigits, QLatin1Char(' '));
  // The last four characters are read as a number, which drops their leading zeros: "0001" gives 1
  // and "0025" gives 25.
  const QString own = QString::number(LeadingNumber(digits.right(4).trimmed()));
  // 43000001 has '0' at index 3 and keeps "430", giving "430.1". 43100025 has '1' there and keeps
  // "4310", giving "4310.25".
  const QString plan = digits.at(3) == QLatin1Char('0') ? digits.left(3) : digits.left(4);
  // Codes shorter than eight digits have no plan part of their own; what is
  // left of it after the blanks still reads back through PCODCTA1.
  return (plan + QLatin1Char('.') + own).trimmed();
}

QString PCODCTA4(const QString& typed) { return PCODCTA4(PCODCTA1(typed)); }

// --- Lookups ---------------------------------------------------------------

QString CODIGOS_NOMCTA(core::Workspace& workspace, const QString& code, const QString& folder) {
  const int64_t value = TypedCodeValue(code);
  if (value == 0) return QString();
  SelectionKeeper keep_selection(workspace);
  // Unlike TOLMO_SALDOCUENTA, only an empty folder counts as the company's own. Passing the
  // company folder by name opens it again under the other alias.
  const bool own_folder = folder.isEmpty();
  core::Table* cuentas = workspace.ABRIRDBF(
      QStringLiteral("CUENTAS"), QString(),
      own_folder ? QStringLiteral("CUENTAS") : QString::fromLatin1(kOtherFolderAlias),
      QStringLiteral("shared"), own_folder ? std::nullopt : std::optional<QString>(folder));
  // An open failure answers like a missing account, so callers cannot tell the two apart.
  if (cuentas == nullptr) return QString::fromLatin1(kUnknownAccountName);
  PositionKeeper keep_position(*cuentas);
  // Order 1 is the order every numeric code seek in this file uses. The name is read before the
  // keepers restore the caller's order, record and selection.
  cuentas->SetOrder(1);
  if (!cuentas->Seek(value)) return QString::fromLatin1(kUnknownAccountName);
  return cuentas->Text(QStringLiteral("NOMCTA"));
}

PlanEntry PGCNOM(core::Workspace& workspace, const QString& program_folder, int64_t code,
                 int digits) {
  // Uses the number's decimal text, so 0 becomes "0" and is padded to "0000".
  return PGCNOM(workspace, program_folder, QString::number(code), digits);
}

PlanEntry PGCNOM(core::Workspace& workspace, const QString& program_folder, const QString& code,
                 int digits) {
  const QString blank = QStringLiteral(" ");
  if (!FileExists(program_folder, QStringLiteral("PGC.DBF")) ||
      !FileExists(program_folder, QStringLiteral("PGC.CDX")))
    return {blank, blank, blank};
  // Out-of-range counts are clamped: 0 tries one digit, and 6 tries four.
  const int n = std::clamp(digits, 1, 4);
  QString key = code;
  while (key.startsWith(QLatin1Char(' '))) key.remove(0, 1);
  key = key.leftJustified(n, QLatin1Char('0'), true);

  SelectionKeeper keep_selection(workspace);
  // A PGC already open in the workspace is used as it is and left open.
  core::Table* pgc = workspace.Find(QStringLiteral("PGC"));
  const bool opened_here = pgc == nullptr;
  if (opened_here) {
    pgc = workspace.ABRIRDBF(QStringLiteral("PGC"), QString(), QStringLiteral("PGC"),
                             QStringLiteral("exclusive"), program_folder);
    if (pgc == nullptr) return {blank, blank, blank};
  }
  // The not-found default: four blanks as code, so found() is false, and empty names.
  PlanEntry result{QString(4, QLatin1Char(' ')), QString(), QString()};
  {
    // The inner scope makes the position restore happen before the table is closed below.
    PositionKeeper keep_position(*pgc);
    LoadTemplateIfEmpty(*pgc);
    pgc->SetOrder(1);
    for (int k = n; k >= 1; --k) {
      // key.at(k) is the digit dropped when going from k+1 characters to k. For "5720", index 3 is
      // '0', so "572" is tried. For "4313", index 3 is '3', so the search stops.
      if (k < n && key.at(k) != QLatin1Char('0')) break;
      // PGC keys are four characters padded with blanks, so "572" is sought as "572 ".
      if (pgc->Seek(key.left(k).leftJustified(4, QLatin1Char(' ')))) {
        result.code = pgc->Text(QStringLiteral("CODPGC")).leftJustified(4, QLatin1Char(' '));
        result.short_name = Cp850Field(*pgc, QStringLiteral("NOMPGC1"));
        result.long_name = Cp850Field(*pgc, QStringLiteral("NOMPGC2"));
        break;
      }
    }
  }
  if (opened_here) workspace.Close(QStringLiteral("PGC"));
  return result;
}

// --- Balance updates -------------------------------------------------------

QString NewAccountNameForPostings() { return QStringLiteral("Alta ") + core::NOMBRE_PROGRAMA(); }

bool AddToBalance(core::Table& cuentas, int64_t code, Amount debit, Amount credit,
                  const QString& new_name, const BalanceWitness& before_write) {
  if (code == 0) return false;
  PositionKeeper keep_position(cuentas);
  // The order is changed only when needed; PositionKeeper restores it afterwards.
  if (cuentas.order() != 1 && !cuentas.SetOrder(1)) return false;
  // A missing account is appended and named under its own lock, then locked again below for the
  // balance, like any existing account.
  if (!cuentas.Seek(code)) {
    if (!cuentas.Append()) return false;
    // The new record is ours (locked) unless the append failed.
    if (!cuentas.LockRecord()) return false;
    const bool created = cuentas.SetNumber(QStringLiteral("CODCTA"), code) &&
                         cuentas.SetText(QStringLiteral("NOMCTA"), new_name) && cuentas.Commit();
    cuentas.Unlock();
    if (!created) return false;
  }
  // Read, add and write under the lock: the lock re-reads what others have
  // committed, so no posting of another copy is lost. A balance whose
  // commit failed was not moved.
  if (!cuentas.LockRecord()) return false;
  const Amount before = cuentas.Number(QStringLiteral("SALDO"));
  const Amount after = before + debit - credit;
  // With SALDO 100.00, debit 30 and credit 50, the witness sees 100.00 and 80.00. If it returns
  // false, short-circuiting skips SetNumber and Commit, but the unlock still runs.
  const bool written = (!before_write || before_write(before, after)) &&
                       cuentas.SetNumber(QStringLiteral("SALDO"), after) && cuentas.Commit();
  cuentas.Unlock();
  return written;
}

bool TOLMO_SALDOCUENTA(core::Workspace& workspace, int64_t code, Amount debit, Amount credit,
                       const QString& folder) {
  if (code == 0) return false;
  SelectionKeeper keep_selection(workspace);
  // cleanPath and the case-insensitive compare make "C:/Emp/01/" and "c:/emp/01" the same folder,
  // so the company's CUENTAS is reused instead of being opened again under the alias.
  const bool own_folder =
      folder.isEmpty() || QDir::cleanPath(folder).compare(QDir::cleanPath(workspace.company_folder()),
                                                          Qt::CaseInsensitive) == 0;
  core::Table* cuentas = workspace.ABRIRDBF(
      QStringLiteral("CUENTAS"), QString(),
      own_folder ? QStringLiteral("CUENTAS") : QString::fromLatin1(kOtherFolderAlias),
      QStringLiteral("shared"), own_folder ? std::nullopt : std::optional<QString>(folder));
  if (cuentas == nullptr) return false;
  // Passes the default new-account name and no witness, so nothing is noted before writing.
  return AddToBalance(*cuentas, code, debit, credit);
}

Amount OutsidePesetas(Amount amount, const QDate& date) {
  // Parsed once on first use and shared by later calls. For example, 10.00 euros dated 2003 give
  // 1663.86, rounded to 1664.
  static const Amount rate = *Amount::Parse(kPesetasPerEuro);
  // An invalid date counts as before 2002, so the amount is taken as already in pesetas.
  if (date.isValid() && date.year() >= 2002) return (amount * rate).Rounded(0);
  return amount;
}

Amount OutsideEuros(Amount amount, const QDate& date) {
  static const Amount rate = *Amount::Parse(kPesetasPerEuro);
  if (date.isValid() && date.year() >= 2002) return amount;
  // 1000 pesetas dated 2001 become 1000 / 166.386 = 6.0101…, rounded to 6.01.
  return (amount / rate).Rounded(2);
}

bool GRUPOSP_SALDOCUENTA(core::Workspace& workspace, const QString& folder, const QString& code,
                         Amount debit, Amount credit, const QDate& date) {
  // Only the leading number is tested: "430.1" passes as 430. The key below is built from the text
  // as typed, not through PCODCTA1.
  if (LeadingNumber(code) == 0) return false;
  SelectionKeeper keep_selection(workspace);
  core::Table* subcta =
      workspace.ABRIRDBF(QStringLiteral("SUBCTA"), QString(), QStringLiteral("SUBCTA"),
                         QStringLiteral("shared"), folder);
  if (subcta == nullptr) return false;
  PositionKeeper keep_position(*subcta);
  if (subcta->order() != 1 && !subcta->SetOrder(1)) return false;

  const storage::DbfTable& dbf = subcta->cursor().table();
  const int cod = dbf.FieldIndex("COD");
  // 12 is used when SUBCTA has no COD field.
  const int width = cod >= 0 ? dbf.fields()[static_cast<size_t>(cod)].length : 12;
  // The code is trimmed, then padded with blanks and cut to the field width.
  const QString key = code.trimmed().leftJustified(width, QLatin1Char(' '), true);
  if (!subcta->Seek(key)) {
    if (!subcta->Append()) return false;
    if (subcta->LockRecord()) {
      const bool written = subcta->SetText(QStringLiteral("COD"), key) &&
                           subcta->SetText(QStringLiteral("TITULO"), NewAccountNameForPostings()) &&
                           subcta->Commit();
      subcta->Unlock();
      if (!written) return false;
    }
  }

  // Two-digit month, such as "03" for March. An invalid date gives "00".
  const QString mm = QStringLiteral("%1").arg(date.isValid() ? date.month() : 0, 2, 10, QLatin1Char('0'));
  // A total that no longer fits its field is refused: the record is put
  // back as it was rather than written with some totals moved and not others.
  auto post = [&](Amount amount, const QString& s, const QString& n, const QString& sum) {
    // A zero amount or a refused lock posts nothing for that side.
    if (amount.IsZero() || !subcta->LockRecord()) return false;
    const Amount pesetas = OutsidePesetas(amount, date);
    const Amount euros = OutsideEuros(amount, date);
    core::RecordFill fill(*subcta);
    auto add = [&](const QString& field, Amount value) {
      if (subcta->FieldExists(field)) fill.Number(field, subcta->Number(field) + value);
    };
    // For a debit in March the fields are SUMADB, SDB03, NDB, NDB03 and their EU twins. A field
    // SUBCTA lacks is skipped without error.
    add(sum, pesetas);
    add(s + mm, pesetas);
    add(n, pesetas);
    add(n + mm, pesetas);
    add(sum + QStringLiteral("EU"), euros);
    add(s + mm + QStringLiteral("EU"), euros);
    add(n + QStringLiteral("EU"), euros);
    add(n + mm + QStringLiteral("EU"), euros);
    if (!fill.ok()) (void)fill.Undo();  // the commit then writes the record as it was
    // Commit comes first in the && so it runs even after an Undo; ok() then decides the result.
    const bool written = subcta->Commit() && fill.ok();
    subcta->Unlock();
    return written;
  };
  // Debit and credit are computed in two statements so the credit is posted even when the debit
  // succeeded. A single || would skip it.
  const bool debited = post(debit, QStringLiteral("SDB"), QStringLiteral("NDB"), QStringLiteral("SUMADB"));
  const bool credited = post(credit, QStringLiteral("SHB"), QStringLiteral("NHB"), QStringLiteral("SUMAHB"));
  return debited || credited;
}

}  // namespace tolmo::accounts
