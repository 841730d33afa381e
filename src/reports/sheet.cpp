/*
 * Implements the in-memory Sheet and its formulas. Cells live in a map keyed by (row, column), so
 * iteration runs row by row and left to right. Value and DisplayText evaluate formulas on demand
 * through FormulaParser, a recursive-descent evaluator that reads referenced cells from the same
 * sheet and follows nested formulas. It tracks the cells being evaluated in one shared set to
 * catch cycles. ToOpenFormula rewrites a formula into OpenDocument syntax, and FormatSheetNumber
 * gives the Spanish-style text a spreadsheet would show. AutoFitColumns measures that shown text.
 */
#include "reports/sheet.h"

#include <algorithm>
#include <set>

#include "reports/amount_format.h"
#include "reports/column_letters.h"

namespace tolmo::reports {

// --- Cells -------------------------------------------------------------

void Sheet::SetText(int row, int col, const QString& text) {
  // Cell() uses map operator[], so a missing cell is created here. Only kind and payload change,
  // so any format set earlier through Format() survives.
  SheetCell& c = Cell(row, col);
  c.kind = SheetCell::Kind::kText;
  c.text = text;
}

void Sheet::SetNumber(int row, int col, Decimal value) {
  SheetCell& c = Cell(row, col);
  c.kind = SheetCell::Kind::kNumber;
  c.number = value;
}

void Sheet::SetFormula(int row, int col, const QString& formula) {
  SheetCell& c = Cell(row, col);
  c.kind = SheetCell::Kind::kFormula;
  c.formula = formula;
}

CellFormat& Sheet::Format(int row, int col) { return Cell(row, col).format; }

const SheetCell* Sheet::Find(int row, int col) const {
  auto it = cells_.find({row, col});
  return it == cells_.end() ? nullptr : &it->second;
}

// The map orders keys by row first, so the last entry holds the highest row; columns need a full
// scan in ColumnCount.
int Sheet::RowCount() const { return cells_.empty() ? 0 : cells_.rbegin()->first.first + 1; }

int Sheet::ColumnCount() const {
  int n = 0;
  for (const auto& [key, cell] : cells_) n = std::max(n, key.second + 1);
  return n;
}

// --- Formulas ----------------------------------------------------------

namespace {

struct CellRef {
  int row = 0;  // 0-based
  int col = 0;
};

class FormulaParser {
 public:
  FormulaParser(const Sheet& sheet, const QString& text, std::set<std::pair<int, int>>* visiting)
      : sheet_(sheet), s_(text), visiting_(visiting) {}

  // Grammar: Expr handles + and -, Term handles * and /, and Factor handles unary signs,
  // parentheses, numbers, SUM and references. A leading "=" is optional, and the whole text must
  // be consumed, so "=A1 B1" fails at the trailing "B1".
  std::optional<Decimal> Run() {
    pos_ = 0;
    Skip();
    if (Peek() == QLatin1Char('=')) ++pos_;
    auto v = Expr();
    Skip();
    if (!v || pos_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  QChar Peek() const { return pos_ < s_.size() ? s_[pos_] : QChar(); }
  void Skip() {
    while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
  }

  std::optional<Decimal> Expr() {
    auto v = Term();
    // Operators fold left to right: "10-2-3" gives (10-2)-3 = 5, not 10-(2-3).
    while (v) {
      Skip();
      QChar c = Peek();
      if (c != QLatin1Char('+') && c != QLatin1Char('-')) break;
      ++pos_;
      auto r = Term();
      if (!r) return std::nullopt;
      v = c == QLatin1Char('+') ? *v + *r : *v - *r;
    }
    return v;
  }

  std::optional<Decimal> Term() {
    auto v = Factor();
    while (v) {
      Skip();
      QChar c = Peek();
      if (c != QLatin1Char('*') && c != QLatin1Char('/')) break;
      ++pos_;
      auto r = Factor();
      if (!r) return std::nullopt;
      v = c == QLatin1Char('*') ? *v * *r : *v / *r;
    }
    return v;
  }

  std::optional<Decimal> Factor() {
    Skip();
    QChar c = Peek();
    // A unary "+" is what lets "=+C5+D5-E5" start with a sign.
    if (c == QLatin1Char('+')) {
      ++pos_;
      return Factor();
    }
    if (c == QLatin1Char('-')) {
      ++pos_;
      auto v = Factor();
      if (!v) return std::nullopt;
      return -*v;
    }
    if (c == QLatin1Char('(')) {
      ++pos_;
      auto v = Expr();
      Skip();
      if (!v || Peek() != QLatin1Char(')')) return std::nullopt;
      ++pos_;
      return v;
    }
    if (c.isDigit() || c == QLatin1Char('.')) {
      int start = pos_;
      while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == QLatin1Char('.'))) ++pos_;
      return Decimal::Parse(s_.mid(start, pos_ - start).toStdString());
    }
    if (c.isLetter() || c == QLatin1Char('$')) {
      int start = pos_;
      QString word = Word();
      Skip();
      // A word followed by "(" is a function call, and only SUM, in any letter case, is accepted.
      // Otherwise the position rewinds and the same word is read again as a cell reference.
      if (Peek() == QLatin1Char('(')) {
        ++pos_;
        if (word.toUpper() != QLatin1String("SUM")) return std::nullopt;
        return Sum();
      }
      pos_ = start;
      auto ref = Ref();
      if (!ref) return std::nullopt;
      return CellValue(*ref);
    }
    return std::nullopt;
  }

  QString Word() {
    int start = pos_;
    while (pos_ < s_.size() && (s_[pos_].isLetterOrNumber() || s_[pos_] == QLatin1Char('$'))) ++pos_;
    return s_.mid(start, pos_ - start);
  }

  std::optional<CellRef> Ref() {
    QString w = Word();
    // Absolute markers are dropped, so "$D$10" and "D10" give the same cell. The word must be
    // letters then digits: "D" (no digits), "10" (no letters) and "D1X" (toInt fails on "1X") are
    // all rejected.
    w.remove(QLatin1Char('$'));
    int i = 0;
    while (i < w.size() && w[i].isLetter()) ++i;
    if (i == 0 || i == w.size()) return std::nullopt;
    bool ok = false;
    int row = w.mid(i).toInt(&ok);
    if (!ok || row < 1) return std::nullopt;
    int col = LETRAEXCELN(w.left(i));
    if (col < 1) return std::nullopt;
    // A1 references are 1-based; the sheet's rows and columns are 0-based.
    return CellRef{row - 1, col - 1};
  }

  std::optional<Decimal> Sum() {
    Decimal total;
    for (;;) {
      Skip();
      int start = pos_;
      auto first = Ref();
      Skip();
      // A range only when the first argument parses as a reference and a ":" follows. Otherwise
      // the position rewinds and the argument is read as a full expression, so "SUM(D1*2;5)"
      // works.
      if (first && Peek() == QLatin1Char(':')) {
        ++pos_;
        Skip();
        auto last = Ref();
        if (!last) return std::nullopt;
        // Ends are ordered with min/max, so D20:D10 sums the same cells as D10:D20.
        int r1 = std::min(first->row, last->row), r2 = std::max(first->row, last->row);
        int c1 = std::min(first->col, last->col), c2 = std::max(first->col, last->col);
        for (int r = r1; r <= r2; ++r)
          for (int c = c1; c <= c2; ++c) {
            auto v = CellValue({r, c});
            // One uncomputable formula anywhere in the range makes the whole SUM fail.
            if (!v) return std::nullopt;
            total += *v;
          }
      } else {
        pos_ = start;
        auto v = Expr();
        if (!v) return std::nullopt;
        total += *v;
      }
      Skip();
      // Both ";" and "," separate arguments; ")" ends the call. Anything else, including the end
      // of the text, fails, so "SUM()" and "SUM(A1" give nullopt.
      if (Peek() == QLatin1Char(';') || Peek() == QLatin1Char(',')) {
        ++pos_;
        continue;
      }
      if (Peek() == QLatin1Char(')')) {
        ++pos_;
        return total;
      }
      return std::nullopt;
    }
  }

  // Text and empty cells count as 0, as spreadsheets add them.
  std::optional<Decimal> CellValue(CellRef ref) {
    const SheetCell* cell = sheet_.Find(ref.row, ref.col);
    if (!cell) return Decimal();
    switch (cell->kind) {
      case SheetCell::Kind::kNumber: return cell->number;
      case SheetCell::Kind::kFormula: {
        auto key = std::make_pair(ref.row, ref.col);
        // The set is shared by pointer with every nested parser. The key is erased after the
        // nested run so that a cell used twice side by side, as in "=A1+A1", is not taken for a
        // cycle.
        if (visiting_->count(key)) return std::nullopt;  // circular
        visiting_->insert(key);
        auto v = FormulaParser(sheet_, cell->formula, visiting_).Run();
        visiting_->erase(key);
        return v;
      }
      default: return Decimal();
    }
  }

  const Sheet& sheet_;
  QString s_;
  int pos_ = 0;
  std::set<std::pair<int, int>>* visiting_;
};

}  // namespace

std::optional<Decimal> EvaluateFormula(const Sheet& sheet, const QString& formula) {
  // The formula is not in any cell, so the cycle set starts empty.
  std::set<std::pair<int, int>> visiting;
  return FormulaParser(sheet, formula, &visiting).Run();
}

std::optional<Decimal> Sheet::Value(int row, int col) const {
  const SheetCell* cell = Find(row, col);
  if (!cell) return std::nullopt;
  if (cell->kind == SheetCell::Kind::kNumber) return cell->number;
  if (cell->kind != SheetCell::Kind::kFormula) return std::nullopt;
  // The cell itself is seeded into the set, so "=A1+1" stored in A1 fails instead of recursing.
  std::set<std::pair<int, int>> visiting{{row, col}};
  return FormulaParser(*this, cell->formula, &visiting).Run();
}

QString ToOpenFormula(const QString& formula) {
  QString s = formula.trimmed();
  if (s.startsWith(QLatin1Char('='))) s.remove(0, 1);
  QString out;
  int i = 0;
  // Letters, digits and "$" form one token; this decides where a reference may start.
  auto is_ref_char = [&](int k) {
    return k < s.size() && (s[k].isLetterOrNumber() || s[k] == QLatin1Char('$'));
  };
  // A cell reference at k: optional "$", letters, optional "$", digits.
  auto ref_end = [&](int k) -> int {
    int j = k;
    if (j < s.size() && s[j] == QLatin1Char('$')) ++j;
    int letters = j;
    while (j < s.size() && s[j].isLetter() && s[j].unicode() < 128) ++j;
    if (j == letters) return -1;
    if (j < s.size() && s[j] == QLatin1Char('$')) ++j;
    int digits = j;
    while (j < s.size() && s[j].isDigit()) ++j;
    // The reference is rejected if more word characters or "(" follow, so names such as "LOG10("
    // stay untouched.
    if (j == digits || is_ref_char(j) || (j < s.size() && s[j] == QLatin1Char('('))) return -1;
    return j;
  };
  bool in_string = false;
  while (i < s.size()) {
    QChar c = s[i];
    // Text between double quotes is copied as is; the closing quote drops out of string mode and
    // is copied by the general path.
    if (c == QLatin1Char('"')) in_string = !in_string;
    if (in_string) {
      out += c;
      ++i;
      continue;
    }
    // A reference is only tried at the start of a token, so the "B12" inside "AB12X" is never
    // wrapped on its own.
    bool token_start = i == 0 || !is_ref_char(i - 1);
    int end = token_start ? ref_end(i) : -1;
    if (end > 0) {
      QString ref = QStringLiteral("[.") + s.mid(i, end - i);
      i = end;
      // A second reference after ":" joins the same bracket. If it does not parse, the ":" is
      // copied as an ordinary character.
      if (i < s.size() && s[i] == QLatin1Char(':')) {
        int end2 = ref_end(i + 1);
        if (end2 > 0) {
          ref += QStringLiteral(":.") + s.mid(i + 1, end2 - i - 1);
          i = end2;
        }
      }
      out += ref + QLatin1Char(']');
      continue;
    }
    // Outside strings, "," becomes ";". For example, "=+C5,$D$2" gives "of:=+[.C5];[.$D$2]".
    out += c == QLatin1Char(',') ? QLatin1Char(';') : c;
    ++i;
  }
  return QStringLiteral("of:=") + out;
}

// --- Number formats ----------------------------------------------------

int NumberFormatDecimals(const QString& number_format) {
  int point = number_format.indexOf(QLatin1Char('.'));
  if (point < 0) return 0;
  int n = 0;
  // Counts the zeros right after the point: "#,##0.00" gives 2, and "0.0#" gives 1 because
  // counting stops at "#".
  for (int i = point + 1; i < number_format.size() && number_format[i] == QLatin1Char('0'); ++i) ++n;
  return n;
}

bool NumberFormatGrouping(const QString& number_format) {
  int point = number_format.indexOf(QLatin1Char('.'));
  // Grouping is on only when a "," appears before the point: "#,##0.00" is grouped, "0.00" is not.
  return number_format.left(point < 0 ? number_format.size() : point).contains(QLatin1Char(','));
}

QString FormatSheetNumber(Decimal value, const QString& number_format) {
  if (number_format.isEmpty()) {
    QString s = QString::fromStdString(value.ToString(Decimal::kScaleDigits));
    // Trailing zeros and a bare point are trimmed only while a point remains, so "12.500000"
    // becomes "12,5", while "100" keeps its zeros.
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
      s.chop(1);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
  }
  int d = NumberFormatDecimals(number_format);
  Decimal r = value.Rounded(d);
  // The sign is taken from IsNegative instead of the integer part, since an integer part of zero
  // cannot carry a minus.
  QString s = NumberFormatGrouping(number_format)
                  ? MIL_PUNTOS(r, r)
                  : (r.IsNegative() ? QStringLiteral("-") : QString()) +
                        QString::number(r.IntegerPart() < 0 ? -r.IntegerPart() : r.IntegerPart());
  if (d > 0) {
    std::string plain = r.ToString(d);
    // The decimals come from the rounded value's own text after its point, joined with a Spanish
    // decimal comma.
    s += QLatin1Char(',') + QString::fromStdString(plain.substr(plain.find('.') + 1));
  }
  return s;
}

QString Sheet::DisplayText(int row, int col) const {
  const SheetCell* cell = Find(row, col);
  if (!cell) return QString();
  switch (cell->kind) {
    case SheetCell::Kind::kText: return cell->text;
    case SheetCell::Kind::kNumber: return FormatSheetNumber(cell->number, cell->format.number_format);
    case SheetCell::Kind::kFormula: {
      auto v = Value(row, col);
      // A formula that cannot be computed shows "#VALOR!" instead of a number.
      return v ? FormatSheetNumber(*v, cell->format.number_format) : QStringLiteral("#VALOR!");
    }
    default: return QString();
  }
}

void Sheet::AutoFitColumns(int first_col, int last_col) {
  std::map<int, double> fit;
  for (const auto& [key, cell] : cells_) {
    int col = key.second;
    if (col < first_col || col > last_col || cell.kind == SheetCell::Kind::kEmpty) continue;
    double size = cell.format.font_size > 0 ? cell.format.font_size : font_size;
    // Length is scaled by the cell's font against the sheet's. For example, "Total" at 12 points
    // on a 10-point sheet gives 5*12/10 = 6, then 6.6 in bold, then 8.1 with the 1.5 margin.
    double chars = DisplayText(key.first, col).size() * size / font_size;
    if (cell.format.bold) chars *= 1.1;
    fit[col] = std::max(fit[col], chars + 1.5);
  }
  // Only columns that had content get a width, and each width is kept between 4 and 80 characters.
  for (const auto& [col, chars] : fit) widths_[col] = std::clamp(chars, 4.0, 80.0);
}

}  // namespace tolmo::reports
