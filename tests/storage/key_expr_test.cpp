/*
 * Tests that key expressions compile against a hand-built record layout and give the expected key
 * bytes. Layout places fields one after another and fills a record from name/value pairs. Eval
 * compiles an expression over those fields and returns its key for one record, and Hex prints
 * bytes so they can be compared with the fixed encodings. The tests cover number and date
 * encodings and their order, string functions and arithmetic, SERIE keys, numbers stored oddly,
 * invalid dates, compile errors, and the type, length and fields a compiled expression reports.
 */
#include "storage/key_expr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tolmo::storage {
namespace {

// An APUNTES-like record layout for the expressions of the index table and
// of the work tables.
struct Layout {
  std::vector<FieldInfo> fields;
  // The record starts with one blank byte before the first field, so the first field's offset is
  // 1. For Apuntes the field widths add up to 68, so a blank record is 69 bytes.
  std::string blank = " ";
  void Add(const char* name, char type, int length, int decimals = 0) {
    FieldInfo f;
    f.name = name;
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    // Each field begins where the record currently ends, so fields sit side by side. NASI is at 1,
    // APU at 7 and FECHA at 10, the offsets the later tests write to directly.
    f.offset = static_cast<int>(blank.size());
    fields.push_back(f);
    blank.append(static_cast<size_t>(length), ' ');
  }
  std::string Record(const std::vector<std::pair<const char*, std::string>>& values) const {
    std::string r = blank;
    for (const auto& [name, text] : values)
      for (const FieldInfo& f : fields)
        if (f.name == name) {
          // Numbers right-aligned, as a dBase N field stores them.
          std::string v = text;
          // Only N fields are padded on the left, so "4711" in NASI becomes "  4711". C and D text
          // is written as given from the field's start, and the rest of the field stays blank.
          if ((f.type == 'N') && v.size() < static_cast<size_t>(f.length))
            v.insert(0, static_cast<size_t>(f.length) - v.size(), ' ');
          r.replace(static_cast<size_t>(f.offset), v.size(), v);
        }
    return r;
  }
};

Layout Apuntes() {
  Layout l;
  l.Add("NASI", 'N', 6);
  l.Add("APU", 'N', 3);
  l.Add("FECHA", 'D', 8);
  l.Add("CODCTA", 'N', 8);
  l.Add("NOMAPU", 'C', 12);
  l.Add("DEBE", 'N', 14, 3);
  l.Add("HABER", 'N', 14, 3);
  l.Add("SERFAC", 'C', 1);
  l.Add("GRUPO", 'N', 2);
  return l;
}

// A failed compile is reported through EXPECT and gives an empty key, so the test goes on to its
// other checks.
std::string Eval(const Layout& l, const std::string& expr, const std::string& record) {
  std::unique_ptr<KeyExpression> e;
  Status s = KeyExpression::Compile(expr, l.fields, &e);
  EXPECT_TRUE(s.ok()) << expr << ": " << s.message();
  return e ? e->Key(record) : std::string();
}

// Uppercase hex pairs separated by single spaces, matching the literals in
// NumericAndDateEncodings.
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

TEST(KeyExpr, NumericAndDateEncodings) {
  EXPECT_EQ(Hex(NumericKey(1)), "BF F0 00 00 00 00 00 00");
  EXPECT_EQ(Hex(NumericKey(0)), "80 00 00 00 00 00 00 00");
  EXPECT_EQ(Hex(NumericKey(-0.0)), "80 00 00 00 00 00 00 00");
  EXPECT_EQ(Hex(NumericKey(-1)), "40 0F FF FF FF FF FF FF");
  EXPECT_EQ(JulianDayOfText("20240101"), 2460311);
  EXPECT_EQ(Hex(DateKey(2460311)), "C1 42 C5 4B 80 00 00 00");
  EXPECT_EQ(JulianDayOfText("        "), 0);
  EXPECT_EQ(JulianDayOfText("20240230"), 0);  // no such day
  // Keys order like the numbers.
  const double values[] = {-1e9, -2.5, -1, -0.001, 0, 0.001, 1, 2.5, 62100121, 1e12};
  // The loop starts at 1 so that each key can be compared with the one before it, which must sort
  // strictly lower. It also checks that encoding and then decoding gives back the same double.
  for (size_t i = 1; i < std::size(values); ++i) {
    EXPECT_LT(NumericKey(values[i - 1]), NumericKey(values[i])) << values[i];
    uint8_t k[8];
    EncodeNumericKey(values[i], k);
    EXPECT_EQ(DecodeNumericKey(k), values[i]);
  }
}

TEST(KeyExpr, IndexTableExpressions) {
  Layout l = Apuntes();
  std::string r = l.Record({{"NASI", "4711"}, {"APU", "3"}, {"FECHA", "20240315"},
                            {"CODCTA", "43000016"}, {"NOMAPU", "Pe\xF1" "a \xC1vila"},
                            {"DEBE", "1234.500"}, {"HABER", "0.000"}, {"SERFAC", "B"},
                            {"GRUPO", "7"}});
  EXPECT_EQ(Eval(l, "NASI", r), NumericKey(4711));
  EXPECT_EQ(Eval(l, "FECHA", r), DateKey(JulianDayOfText("20240315")));
  // The parts are 8, 8 and 6 characters wide, so the key is 22 characters long, the key_length
  // checked in TypesLengthsAndFieldsUsed.
  EXPECT_EQ(Eval(l, "STR(CODCTA,8)+DTOS(FECHA)+STR(NASI,6)", r), "4300001620240315  4711");
  // 7 * 1000 + 43000016 = 43007016, which comes out as a numeric key, not as text.
  EXPECT_EQ(Eval(l, "(GRUPO*1000)+CODCTA", r), NumericKey(43007016));
  EXPECT_EQ(Eval(l, "STR(GRUPO,2)+STR(APU,5)+STR(NASI,3)", r), " 7    3***");  // 4711 overflows 3
  EXPECT_EQ(Eval(l, "SERIE(SERFAC,NASI)", r), "B      4711");
  // Work-table keys.
  EXPECT_EQ(Eval(l, "DTOS(FECHA)+STR(NASI,6)+STR(APU,3)", r), "20240315  4711  3");
  EXPECT_EQ(Eval(l, "UPPER(NOMAPU)+DTOS(FECHA)", r), "PE\xD1" "A \xC1VILA  20240315");
  // DEBE + HABER = 1234.5, written with 5 decimals as "1234.50000" and padded on the left to 15
  // characters.
  EXPECT_EQ(Eval(l, "STR(DEBE+HABER,15,5)+DTOS(FECHA)", r), "     1234.5000020240315");
  EXPECT_EQ(Eval(l, "upper( nomapu )", r), "PE\xD1" "A \xC1VILA  ");
  // 15 March plus 17 days: 16 days reach 31 March, and one more day gives 1 April.
  EXPECT_EQ(Eval(l, "DTOS(FECHA+17)", r), "20240401");
  // -1234.5 / 4 = -308.625, which rounds to -308.63.
  EXPECT_EQ(Eval(l, "STR(-DEBE/4,10,2)", r), "   -308.63");  // half away from zero
  EXPECT_EQ(Eval(l, "STR(DEBE)", r), "      1234.500");     // the field's own width
}

// STR of a field copies the stored text when it is already what STR gives,
// and formats the number otherwise (numbers other programs stored oddly).
TEST(KeyExpr, StrOfStoredNumbersInEveryShape) {
  Layout l = Apuntes();
  const struct {
    const char* stored;  // NASI, 6 wide, as found in the record
    const char* key;
  } cases[] = {
      {"  4711", "  4711"}, {"004711", "  4711"}, {"4711  ", "  4711"}, {"      ", "     0"},
      {"    -0", "     0"}, {"   -12", "   -12"}, {"  4x11", "     0"}, {"     0", "     0"},
  };
  for (const auto& c : cases) {
    std::string r = l.blank;
    r.replace(1, 6, c.stored);
    EXPECT_EQ(Eval(l, "STR(NASI,6)", r), c.key) << "stored '" << c.stored << "'";
  }
  std::string r = l.blank;
  // FECHA's offset 10 is 1 + 6 (NASI) + 3 (APU).
  r.replace(10, 8, "20241301");  // FECHA: month 13
  EXPECT_EQ(Eval(l, "DTOS(FECHA)", r), "        ");
  EXPECT_EQ(Eval(l, "FECHA", r), DateKey(0));
}

TEST(KeyExpr, SerieKeys) {
  // The series letter is followed by the number right-aligned in 10 characters. A third value adds
  // 3 more characters, as in "  2".
  EXPECT_EQ(SERIE("A", Decimal::FromInt(15)), "A        15");
  EXPECT_EQ(SERIE("A", Decimal::FromInt(15), Decimal::FromInt(2)), "A        15  2");
  // Leading blanks of the series text are dropped, so "  C" keys as "C".
  EXPECT_EQ(SERIE("  C", Decimal::FromInt(100058)), "C    100058");
  EXPECT_EQ(SERIE("", Decimal::FromInt(5)), "          5");
  EXPECT_EQ(SERIE("A", Decimal::FromInt(0), std::nullopt, 2), "B             ");
  EXPECT_EQ(SERIE("A", Decimal::FromInt(0), std::nullopt, -2), "B             ");
  Layout l = Apuntes();
  std::string r = l.Record({{"SERFAC", "A"}, {"NASI", "15"}, {"APU", "2"}});
  EXPECT_EQ(Eval(l, "SERIE(SERFAC,NASI,APU)", r), "A        15  2");
  EXPECT_EQ(Eval(l, "SERIE(SERFAC,NASI,0,2)", r), "B             ");
  EXPECT_EQ(Eval(l, "SERIE(\"A\",15)", r), "A        15");
}

TEST(KeyExpr, CompileReportsWhatItCannotEvaluate) {
  Layout l = Apuntes();
  const struct {
    const char* expr;
    ErrorKind kind;
  } cases[] = {
      {"DESCEND(NASI)", ErrorKind::kUnsupported},  // a function of another program
      {"NOSUCH", ErrorKind::kInvalidArgument},
      {"NOMAPU+NASI", ErrorKind::kInvalidArgument},
      {"STR(NOMAPU,5)", ErrorKind::kInvalidArgument},
      {"STR(NASI,CODCTA)", ErrorKind::kInvalidArgument},
      {"UPPER(NOMAPU", ErrorKind::kInvalidArgument},
      {"NASI NASI", ErrorKind::kInvalidArgument},
      {"", ErrorKind::kInvalidArgument},
      {"\"unterminated", ErrorKind::kInvalidArgument},
  };
  for (const auto& c : cases) {
    std::unique_ptr<KeyExpression> e;
    Status s = KeyExpression::Compile(c.expr, l.fields, &e);
    EXPECT_EQ(s.kind(), c.kind) << c.expr << ": " << s.message();
    // A failed compile leaves the output pointer empty.
    EXPECT_FALSE(e);
    // An empty expression has no text to look for in the message.
    if (*c.expr) {
      EXPECT_NE(s.message().find(c.expr), std::string::npos) << s.message();
    }
  }
}

TEST(KeyExpr, TypesLengthsAndFieldsUsed) {
  Layout l = Apuntes();
  std::unique_ptr<KeyExpression> e;
  ASSERT_TRUE(KeyExpression::Compile("STR(CODCTA,8)+DTOS(FECHA)+STR(NASI,6)", l.fields, &e).ok());
  EXPECT_EQ(e->type(), KeyType::kCharacter);
  EXPECT_EQ(e->key_length(), 22);
  EXPECT_TRUE(e->UsesField(0));   // NASI
  EXPECT_FALSE(e->UsesField(1));  // APU
  EXPECT_TRUE(e->UsesField(2));   // FECHA
  ASSERT_TRUE(KeyExpression::Compile("FECHA", l.fields, &e).ok());
  EXPECT_EQ(e->type(), KeyType::kDate);
  EXPECT_EQ(e->key_length(), 8);
  ASSERT_TRUE(KeyExpression::Compile("(GRUPO*1000)+CODCTA", l.fields, &e).ok());
  EXPECT_EQ(e->type(), KeyType::kNumeric);
}

}  // namespace
}  // namespace tolmo::storage
