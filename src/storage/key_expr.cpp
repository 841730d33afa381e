#include "storage/key_expr.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "storage/collation.h"
#include "storage/file_io.h"

namespace tolmo::storage {

// ---------------------------------------------------------------------------
// Key encodings

void EncodeNumericKey(double value, uint8_t out[kNumericKeyLength]) {
  if (value == 0) value = 0;  // -0 is stored as +0
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (bits & (uint64_t{1} << 63))
    bits = ~bits;
  else
    bits |= uint64_t{1} << 63;
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
}

std::string NumericKey(double value) {
  std::string key(kNumericKeyLength, '\0');
  EncodeNumericKey(value, reinterpret_cast<uint8_t*>(key.data()));
  return key;
}

double DecodeNumericKey(const uint8_t in[kNumericKeyLength]) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | in[i];
  if (bits & (uint64_t{1} << 63))
    bits &= ~(uint64_t{1} << 63);
  else
    bits = ~bits;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string DateKey(int64_t julian_day) { return NumericKey(static_cast<double>(julian_day)); }

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// "yyyymmdd" of a Julian day number; blanks for day 0 or out-of-range days.
void FormatJulianDay(int64_t jd, char* out) {
  if (jd <= 0 || jd > 5373484) {  // 5373484 is 9999-12-31
    std::memset(out, ' ', 8);
    return;
  }
  int64_t year, month, day;
  CivilOfJulianDay(jd, &year, &month, &day);
  if (year < 1) {
    std::memset(out, ' ', 8);
    return;
  }
  int64_t v = year * 10000 + month * 100 + day;
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

// Year, month and day of a stored date when its eight bytes are a valid date.
bool ParseEight(const char* p, int* y, int* m, int* d) {
  for (int i = 0; i < 8; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  *y = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
  *m = (p[4] - '0') * 10 + (p[5] - '0');
  *d = (p[6] - '0') * 10 + (p[7] - '0');
  return *y >= 1 && *m >= 1 && *m <= 12 && *d >= 1 && *d <= DaysInMonth(*y, *m);
}

// Right-aligned text of a number, or asterisks when it does not fit.
void FormatNumber(Decimal value, int width, int decimals, char* out) {
  auto text = value.ToFieldText(width, decimals);
  if (!text || static_cast<int>(text->size()) != width) {
    std::memset(out, '*', width);
    return;
  }
  std::memcpy(out, text->data(), width);
}

}  // namespace

int64_t JulianDayOfText(std::string_view eight) {
  int y, m, d;
  if (eight.size() < 8 || !ParseEight(eight.data(), &y, &m, &d)) return 0;
  return JulianDayOf(y, m, d);
}

std::string SERIE(std::string_view series, Decimal number, std::optional<Decimal> line,
                     int mode) {
  size_t i = 0;
  while (i < series.size() && series[i] == ' ') ++i;
  char letter = i < series.size() ? series[i] : ' ';
  if (mode == 2 || mode == -2) {
    // The next byte of the code page: a bound above every key of the series.
    auto b = static_cast<uint8_t>(letter);
    std::string key(14, ' ');
    key[0] = static_cast<char>(b == 0xFF ? b : b + 1);
    return key;
  }
  std::string key(line ? 14 : 11, ' ');
  key[0] = letter;
  FormatNumber(number, 10, 0, key.data() + 1);
  if (line) FormatNumber(*line, 3, 0, key.data() + 11);
  return key;
}

// ---------------------------------------------------------------------------
// Expression tree

struct KeyExpression::Node {
  KeyType type = KeyType::kCharacter;
  int width = 0;  // bytes written by Text (character nodes)
  virtual ~Node() = default;
  virtual void Text(const char* /*rec*/, char* /*out*/) const {}
  virtual Decimal Num(const char* /*rec*/) const { return Decimal(); }
  virtual int64_t Day(const char* /*rec*/) const { return 0; }
  virtual void CollectFields(std::vector<int>* /*out*/) const {}
};

namespace {

using Node = KeyExpression::Node;
using NodePtr = std::unique_ptr<Node>;

struct CharField : Node {
  int index, offset;
  CharField(int i, const FieldInfo& f) : index(i), offset(f.offset) { width = f.length; }
  void Text(const char* rec, char* out) const override { std::memcpy(out, rec + offset, width); }
  void CollectFields(std::vector<int>* out) const override { out->push_back(index); }
};

struct NumField : Node {
  int index, offset, length, decimals;
  NumField(int i, const FieldInfo& f)
      : index(i), offset(f.offset), length(f.length), decimals(f.decimals) {
    type = KeyType::kNumeric;
  }
  Decimal Num(const char* rec) const override {
    auto v = Decimal::Parse(std::string_view(rec + offset, length));
    return v ? *v : Decimal();
  }
  void CollectFields(std::vector<int>* out) const override { out->push_back(index); }

  // Whether the stored text is already what STR(field, length, decimals)
  // gives: blanks, an optional minus, digits without a superfluous leading
  // zero, and exactly `decimals` decimals. Then the bytes can be copied.
  bool Canonical(const char* rec) const {
    const char* p = rec + offset;
    int i = 0;
    while (i < length && p[i] == ' ') ++i;
    if (i == length) return false;
    bool neg = false;
    if (p[i] == '-') {
      neg = true;
      ++i;
    }
    int int_end = decimals > 0 ? length - decimals - 1 : length;
    if (int_end <= i) return false;
    bool nonzero = false;
    for (int k = i; k < int_end; ++k) {
      if (p[k] < '0' || p[k] > '9') return false;
      if (p[k] != '0') nonzero = true;
    }
    if (p[i] == '0' && int_end - i > 1) return false;
    if (decimals > 0) {
      if (p[int_end] != '.') return false;
      for (int k = int_end + 1; k < length; ++k) {
        if (p[k] < '0' || p[k] > '9') return false;
        if (p[k] != '0') nonzero = true;
      }
    }
    return !(neg && !nonzero);
  }
};

struct DateField : Node {
  int index, offset;
  DateField(int i, const FieldInfo& f) : index(i), offset(f.offset) { type = KeyType::kDate; }
  int64_t Day(const char* rec) const override {
    return JulianDayOfText(std::string_view(rec + offset, 8));
  }
  void CollectFields(std::vector<int>* out) const override { out->push_back(index); }
};

struct TextLit : Node {
  std::string bytes;
  explicit TextLit(std::string b) : bytes(std::move(b)) { width = static_cast<int>(bytes.size()); }
  void Text(const char*, char* out) const override { std::memcpy(out, bytes.data(), width); }
};

struct NumLit : Node {
  Decimal value;
  explicit NumLit(Decimal v) : value(v) { type = KeyType::kNumeric; }
  Decimal Num(const char*) const override { return value; }
};

struct Concat : Node {
  NodePtr a, b;
  Concat(NodePtr x, NodePtr y) : a(std::move(x)), b(std::move(y)) { width = a->width + b->width; }
  void Text(const char* rec, char* out) const override {
    a->Text(rec, out);
    b->Text(rec, out + a->width);
  }
  void CollectFields(std::vector<int>* out) const override {
    a->CollectFields(out);
    b->CollectFields(out);
  }
};

struct Arith : Node {
  char op;
  NodePtr a, b;
  Arith(char o, NodePtr x, NodePtr y, KeyType t) : op(o), a(std::move(x)), b(std::move(y)) {
    type = t;
  }
  Decimal Num(const char* rec) const override {
    if (a->type == KeyType::kDate)  // date - date
      return Decimal::FromInt(a->Day(rec) - b->Day(rec));
    Decimal x = a->Num(rec), y = b->Num(rec);
    switch (op) {
      case '+': return x + y;
      case '-': return x - y;
      case '*': return x * y;
      default: return x / y;
    }
  }
  int64_t Day(const char* rec) const override {
    // date + n, n + date, date - n
    if (a->type == KeyType::kDate) {
      int64_t n = b->Num(rec).IntegerPart();
      int64_t d = a->Day(rec);
      if (d == 0) return 0;
      return op == '+' ? d + n : d - n;
    }
    int64_t d = b->Day(rec);
    return d == 0 ? 0 : d + a->Num(rec).IntegerPart();
  }
  void CollectFields(std::vector<int>* out) const override {
    a->CollectFields(out);
    b->CollectFields(out);
  }
};

struct Negate : Node {
  NodePtr a;
  explicit Negate(NodePtr x) : a(std::move(x)) { type = KeyType::kNumeric; }
  Decimal Num(const char* rec) const override { return -a->Num(rec); }
  void CollectFields(std::vector<int>* out) const override { a->CollectFields(out); }
};

struct Str : Node {
  NodePtr a;
  int decimals;
  const NumField* field = nullptr;  // copy fast path when the layout matches
  Str(NodePtr x, int w, int d) : a(std::move(x)), decimals(d) {
    width = w;
    auto* f = dynamic_cast<const NumField*>(a.get());
    if (f && f->length == w && f->decimals == d) field = f;
  }
  void Text(const char* rec, char* out) const override {
    if (field && field->Canonical(rec)) {
      std::memcpy(out, rec + field->offset, width);
      return;
    }
    FormatNumber(a->Num(rec), width, decimals, out);
  }
  void CollectFields(std::vector<int>* out) const override { a->CollectFields(out); }
};

struct Dtos : Node {
  NodePtr a;
  const DateField* field = nullptr;
  explicit Dtos(NodePtr x) : a(std::move(x)) {
    width = 8;
    field = dynamic_cast<const DateField*>(a.get());
  }
  void Text(const char* rec, char* out) const override {
    if (field) {
      int y, m, d;
      if (ParseEight(rec + field->offset, &y, &m, &d))
        std::memcpy(out, rec + field->offset, 8);
      else
        std::memset(out, ' ', 8);
      return;
    }
    FormatJulianDay(a->Day(rec), out);
  }
  void CollectFields(std::vector<int>* out) const override { a->CollectFields(out); }
};

struct Upper : Node {
  NodePtr a;
  explicit Upper(NodePtr x) : a(std::move(x)) { width = a->width; }
  void Text(const char* rec, char* out) const override {
    a->Text(rec, out);
    for (int i = 0; i < width; ++i)
      out[i] = static_cast<char>(UpperByte(static_cast<uint8_t>(out[i])));
  }
  void CollectFields(std::vector<int>* out) const override { a->CollectFields(out); }
};

constexpr int kMaxSeriesWidth = 256;

struct Serie : Node {
  NodePtr series, number, line;
  int mode;
  Serie(NodePtr s, NodePtr n, NodePtr l, int m)
      : series(std::move(s)), number(std::move(n)), line(std::move(l)), mode(m) {
    width = (mode == 2 || mode == -2 || line) ? 14 : 11;
  }
  void Text(const char* rec, char* out) const override {
    char buf[kMaxSeriesWidth];
    series->Text(rec, buf);
    std::optional<Decimal> l;
    if (line) l = line->Num(rec);
    std::string key = SERIE(std::string_view(buf, series->width), number->Num(rec), l, mode);
    std::memcpy(out, key.data(), width);
  }
  void CollectFields(std::vector<int>* out) const override {
    series->CollectFields(out);
    number->CollectFields(out);
    if (line) line->CollectFields(out);
  }
};

// ---------------------------------------------------------------------------
// Parser: recursive descent over the expression text.

class Parser {
 public:
  Parser(std::string_view text, const std::vector<FieldInfo>& fields)
      : s_(text), fields_(fields) {}

  Status Parse(NodePtr* out) {
    NodePtr n;
    Status st = Sum(&n);
    if (!st.ok()) return st;
    Skip();
    if (pos_ != s_.size()) return Syntax("unexpected text");
    *out = std::move(n);
    return Status::Ok();
  }

 private:
  std::string_view s_;
  const std::vector<FieldInfo>& fields_;
  size_t pos_ = 0;

  Status Fail(ErrorKind kind, const std::string& what) {
    return Status::Error(kind, "key expression \"" + std::string(s_) + "\": " + what);
  }
  Status Syntax(const std::string& what) {
    return Fail(ErrorKind::kInvalidArgument,
                what + " at position " + std::to_string(pos_ + 1));
  }

  void Skip() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  bool Accept(char c) {
    Skip();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  Status Combine(char op, NodePtr a, NodePtr b, NodePtr* out) {
    KeyType ta = a->type, tb = b->type;
    if (ta == KeyType::kCharacter && tb == KeyType::kCharacter && op == '+') {
      *out = std::make_unique<Concat>(std::move(a), std::move(b));
      return Status::Ok();
    }
    if (ta == KeyType::kNumeric && tb == KeyType::kNumeric) {
      *out = std::make_unique<Arith>(op, std::move(a), std::move(b), KeyType::kNumeric);
      return Status::Ok();
    }
    if ((op == '+' && ((ta == KeyType::kDate && tb == KeyType::kNumeric) ||
                       (ta == KeyType::kNumeric && tb == KeyType::kDate))) ||
        (op == '-' && ta == KeyType::kDate && tb == KeyType::kNumeric)) {
      *out = std::make_unique<Arith>(op, std::move(a), std::move(b), KeyType::kDate);
      return Status::Ok();
    }
    if (op == '-' && ta == KeyType::kDate && tb == KeyType::kDate) {
      *out = std::make_unique<Arith>(op, std::move(a), std::move(b), KeyType::kNumeric);
      return Status::Ok();
    }
    return Fail(ErrorKind::kInvalidArgument,
                std::string("operands of '") + op + "' have mismatched types");
  }

  Status Sum(NodePtr* out) {
    NodePtr left;
    Status st = Product(&left);
    if (!st.ok()) return st;
    for (;;) {
      char op;
      if (Accept('+'))
        op = '+';
      else if (Accept('-'))
        op = '-';
      else
        break;
      NodePtr right;
      st = Product(&right);
      if (!st.ok()) return st;
      st = Combine(op, std::move(left), std::move(right), &left);
      if (!st.ok()) return st;
    }
    *out = std::move(left);
    return Status::Ok();
  }

  Status Product(NodePtr* out) {
    NodePtr left;
    Status st = Unary(&left);
    if (!st.ok()) return st;
    for (;;) {
      char op;
      if (Accept('*'))
        op = '*';
      else if (Accept('/'))
        op = '/';
      else
        break;
      NodePtr right;
      st = Unary(&right);
      if (!st.ok()) return st;
      if (left->type != KeyType::kNumeric || right->type != KeyType::kNumeric)
        return Fail(ErrorKind::kInvalidArgument,
                    std::string("operands of '") + op + "' must be numbers");
      left = std::make_unique<Arith>(op, std::move(left), std::move(right), KeyType::kNumeric);
    }
    *out = std::move(left);
    return Status::Ok();
  }

  Status Unary(NodePtr* out) {
    if (Accept('-')) {
      NodePtr n;
      Status st = Unary(&n);
      if (!st.ok()) return st;
      if (n->type != KeyType::kNumeric)
        return Fail(ErrorKind::kInvalidArgument, "'-' needs a number");
      if (auto* lit = dynamic_cast<NumLit*>(n.get())) {
        lit->value = -lit->value;
        *out = std::move(n);
      } else {
        *out = std::make_unique<Negate>(std::move(n));
      }
      return Status::Ok();
    }
    if (Accept('+')) return Unary(out);
    return Primary(out);
  }

  Status Primary(NodePtr* out) {
    Skip();
    if (pos_ >= s_.size()) return Syntax("expression ends too soon");
    char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      Status st = Sum(out);
      if (!st.ok()) return st;
      if (!Accept(')')) return Syntax("')' expected");
      return Status::Ok();
    }
    if (c == '"' || c == '\'') {
      size_t end = s_.find(c, pos_ + 1);
      if (end == std::string_view::npos) return Syntax("unterminated text");
      *out = std::make_unique<TextLit>(std::string(s_.substr(pos_ + 1, end - pos_ - 1)));
      pos_ = end + 1;
      return Status::Ok();
    }
    if ((c >= '0' && c <= '9') || c == '.') {
      size_t start = pos_;
      while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '.'))
        ++pos_;
      auto v = Decimal::Parse(s_.substr(start, pos_ - start));
      if (!v) return Syntax("bad number");
      *out = std::make_unique<NumLit>(*v);
      return Status::Ok();
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = pos_;
      while (pos_ < s_.size() &&
             (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
        ++pos_;
      std::string name(s_.substr(start, pos_ - start));
      for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      Skip();
      if (pos_ < s_.size() && s_[pos_] == '(') {
        ++pos_;
        return Call(name, out);
      }
      return FieldRef(name, out);
    }
    return Syntax(std::string("unexpected '") + c + "'");
  }

  Status FieldRef(const std::string& name, NodePtr* out) {
    for (size_t i = 0; i < fields_.size(); ++i) {
      const FieldInfo& f = fields_[i];
      if (f.name != name) continue;
      int idx = static_cast<int>(i);
      switch (f.type) {
        case 'C':
          *out = std::make_unique<CharField>(idx, f);
          return Status::Ok();
        case 'N':
        case 'F':
          *out = std::make_unique<NumField>(idx, f);
          return Status::Ok();
        case 'D':
          if (f.length != 8) break;
          *out = std::make_unique<DateField>(idx, f);
          return Status::Ok();
        default:
          break;
      }
      return Fail(ErrorKind::kUnsupported,
                  "field " + name + " of type " + std::string(1, f.type) + " cannot be used");
    }
    return Fail(ErrorKind::kInvalidArgument, "unknown field " + name);
  }

  Status Arguments(std::vector<NodePtr>* args) {
    if (Accept(')')) return Status::Ok();
    for (;;) {
      NodePtr a;
      Status st = Sum(&a);
      if (!st.ok()) return st;
      args->push_back(std::move(a));
      if (Accept(')')) return Status::Ok();
      if (!Accept(',')) return Syntax("',' or ')' expected");
    }
  }

  // A whole-number constant argument (widths, decimals, modes).
  static std::optional<int> Constant(const NodePtr& n) {
    auto* lit = dynamic_cast<const NumLit*>(n.get());
    if (!lit) return std::nullopt;
    return static_cast<int>(lit->value.IntegerPart());
  }

  Status Call(const std::string& name, NodePtr* out) {
    std::vector<NodePtr> args;
    Status st = Arguments(&args);
    if (!st.ok()) return st;
    auto bad = [&](const std::string& what) {
      return Fail(ErrorKind::kInvalidArgument, name + "(): " + what);
    };
    if (name == "STR") {
      if (args.empty() || args.size() > 3 || args[0]->type != KeyType::kNumeric)
        return bad("a number and up to two constants expected");
      int w = 10, d = 0;
      if (auto* f = dynamic_cast<const NumField*>(args[0].get()); f && args.size() == 1) {
        w = f->length;
        d = f->decimals;
      }
      if (args.size() >= 2) {
        auto c = Constant(args[1]);
        if (!c || *c < 1 || *c > 255) return bad("width must be a constant from 1 to 255");
        w = *c;
      }
      if (args.size() == 3) {
        auto c = Constant(args[2]);
        if (!c || *c < 0 || *c > 6) return bad("decimals must be a constant from 0 to 6");
        d = *c;
      }
      *out = std::make_unique<Str>(std::move(args[0]), w, d);
      return Status::Ok();
    }
    if (name == "DTOS") {
      if (args.size() != 1 || args[0]->type != KeyType::kDate) return bad("one date expected");
      *out = std::make_unique<Dtos>(std::move(args[0]));
      return Status::Ok();
    }
    if (name == "UPPER") {
      if (args.size() != 1 || args[0]->type != KeyType::kCharacter)
        return bad("one text expected");
      *out = std::make_unique<Upper>(std::move(args[0]));
      return Status::Ok();
    }
    if (name == "SERIE") {
      if (args.size() < 2 || args.size() > 4 || args[0]->type != KeyType::kCharacter ||
          args[1]->type != KeyType::kNumeric ||
          (args.size() >= 3 && args[2]->type != KeyType::kNumeric))
        return bad("series text, number and optional line and mode expected");
      if (args[0]->width > kMaxSeriesWidth) return bad("series too long");
      int mode = 0;
      if (args.size() == 4) {
        auto c = Constant(args[3]);
        if (!c) return bad("mode must be a constant");
        mode = *c;
      }
      NodePtr line = args.size() >= 3 ? std::move(args[2]) : nullptr;
      *out = std::make_unique<Serie>(std::move(args[0]), std::move(args[1]), std::move(line),
                                     mode);
      return Status::Ok();
    }
    return Fail(ErrorKind::kUnsupported, "unknown function " + name + "()");
  }
};

}  // namespace

// ---------------------------------------------------------------------------

struct KeyExpression::Rep {
  std::string text;
  NodePtr root;
  int key_length = 0;
  std::vector<int> fields;
};

KeyExpression::KeyExpression() : rep_(std::make_unique<Rep>()) {}
KeyExpression::~KeyExpression() = default;

Status KeyExpression::Compile(std::string_view text, const std::vector<FieldInfo>& fields,
                              std::unique_ptr<KeyExpression>* out) {
  out->reset();
  std::string_view trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\0'))
    trimmed.remove_suffix(1);
  if (trimmed.empty())
    return Status::Error(ErrorKind::kInvalidArgument, "key expression is empty");
  NodePtr root;
  Status st = Parser(trimmed, fields).Parse(&root);
  if (!st.ok()) return st;
  if (root->type == KeyType::kCharacter && (root->width < 1 || root->width > 240))
    return Status::Error(ErrorKind::kInvalidArgument,
                         "key expression \"" + std::string(trimmed) + "\": key of " +
                             std::to_string(root->width) + " bytes (1 to 240 allowed)");
  std::unique_ptr<KeyExpression> e(new KeyExpression());
  e->rep_->text = std::string(trimmed);
  e->rep_->key_length = root->type == KeyType::kCharacter ? root->width : kNumericKeyLength;
  root->CollectFields(&e->rep_->fields);
  std::sort(e->rep_->fields.begin(), e->rep_->fields.end());
  e->rep_->root = std::move(root);
  *out = std::move(e);
  return Status::Ok();
}

const std::string& KeyExpression::text() const { return rep_->text; }
KeyType KeyExpression::type() const { return rep_->root->type; }
int KeyExpression::key_length() const { return rep_->key_length; }

void KeyExpression::Evaluate(const char* record, char* out) const {
  const Node& n = *rep_->root;
  switch (n.type) {
    case KeyType::kCharacter:
      n.Text(record, out);
      break;
    case KeyType::kNumeric:
      EncodeNumericKey(n.Num(record).ToDouble(), reinterpret_cast<uint8_t*>(out));
      break;
    case KeyType::kDate:
      EncodeNumericKey(static_cast<double>(n.Day(record)), reinterpret_cast<uint8_t*>(out));
      break;
  }
}

std::string KeyExpression::Key(std::string_view record) const {
  std::string key(rep_->key_length, '\0');
  Evaluate(record.data(), key.data());
  return key;
}

bool KeyExpression::UsesField(int field) const {
  return std::binary_search(rep_->fields.begin(), rep_->fields.end(), field);
}

}  // namespace tolmo::storage
