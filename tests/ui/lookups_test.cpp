// Tax-id letters, pack sizes, the field delimiter and postal codes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMap>
#include <QWidget>
#include <memory>

#include "qstring_printer.h"
#include "ui/dialogs.h"
#include "ui/postal_codes.h"
#include "ui/scripted_dialogs.h"
#include "ui/small_lookups.h"
#include "ui/tax_ids.h"
#include "ui_test_app.h"
#include "support/values.h"

namespace tolmo::ui {
namespace {

using storage::Decimal;

using tolmo::test::U;

// Fails the running test on any dialog it did not script.
class ScriptedTest : public ::testing::Test {
 protected:
  ScriptedTest() {
    dialogs_.OnFailure([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
  }
  ScriptedDialogs dialogs_;
  ScopedDialogs installed_{dialogs_};
};

using DniLet = ScriptedTest;

TEST_F(DniLet, CompletesAndCleansWithoutAsking) {
  const struct {
    const char* id;
    const char* expected;
  } cases[] = {
      {"12345678", "12345678Z"},
      {"12.345.678-z", "12345678Z"},
      {"12345678Z", "12345678Z"},
      {"00000000", "00000000"},  // number 0: left as it is
      {"", ""},
      {"b-1234567-0", "B12345670"},  // company ids are never changed
      {"x1234567", "X1234567"},
  };
  for (const auto& c : cases) EXPECT_EQ(DNI_LET(U(c.id)), U(c.expected)) << c.id;
  EXPECT_EQ(DNI_LET(U(" 12.345.678-z "), 1), U("12345678Z     "));
  EXPECT_EQ(DNI_LET(U("a-1"), 1), U("A1 "));
}

TEST_F(DniLet, WrongLetterAsksBeforeCorrecting) {
  const QString question = U(
      "D.N.I. Nacional erroneo\n12.345.678-a DNI erroneo \n12345678Z DNI correcto\n\n"
      "¿Desea modificar en DNI?");
  dialogs_.ExpectQuestion(question, true).Title("error");
  EXPECT_EQ(DNI_LET(U("12.345.678-a ")), U("12345678Z"));
  dialogs_.ExpectQuestion(question, false).Title("error");
  EXPECT_EQ(DNI_LET(U("12.345.678-a")), U("12345678A"));
}

TEST(TaxIdIsWrong, PersonalForeignAndCompanyIds) {
  const struct {
    const char* id;
    bool wrong;
  } cases[] = {
      {"12345678Z", false},
      {"12345678A", true},
      {"12345678", false},  // no letter: completed, not wrong
      {"", false},
      {"0A", false},  // number 0
      {"X1234567L", false},
      {"X1234567A", true},
      {"Y1234567X", false},
      {"Z1234567R", false},
      {"Z1234567X", true},
      // B1234567: control 4 (digit) or "D" (letter).
      {"B12345674", false},
      {"B1234567D", true},  // a B company always ends in a digit
      {"B12345670", true},
      {"Q1234567D", false},  // a Q entity always ends in a letter
      {"Q12345674", true},
      {"N1234567D", false},
      {"C12345674", false},  // C may end in either
      {"C1234567D", false},
      {"C1234567E", true},
      {"B123", true},
  };
  for (const auto& c : cases) EXPECT_EQ(TaxIdIsWrong(U(c.id)), c.wrong) << c.id;
}

TEST(CajaUni, PackSizeAtPosition29) {
  // "1", "2" and the mark at positions 27-29.
  const QString per_box = QString(26, 'A') + U("12x resto");
  const QString boxes = QString(26, 'A') + U("12/");
  const struct {
    QString description;
    int quantity;
    int mode;
    Decimal expected;
  } cases[] = {
      {per_box, 36, 1, Decimal::FromInt(3)},
      {per_box, 36, 2, Decimal::FromInt(12)},
      {per_box, 36, 3, Decimal::FromInt(1)},
      {per_box, 10, 1, *Decimal::Parse("0.833333")},
      {boxes, 36, 1, Decimal::FromInt(432)},
      {boxes, 36, 2, Decimal::FromInt(12)},
      {boxes, 36, 3, Decimal::FromInt(2)},
      // No digits before the mark: no pack size, and no division by 0.
      {QString(28, 'A') + U("x"), 36, 1, Decimal()},
      {QString(28, 'A') + U("x"), 36, 2, Decimal()},
      // The last "x" elsewhere and no "/": nothing.
      {per_box + U(" xx"), 36, 1, Decimal()},
      // Mark elsewhere or a short description.
      {QString(25, 'A') + U("12x"), 36, 1, Decimal()},
      {U("CAJA 12x"), 36, 2, Decimal()},
      {U("CAJA 12x"), 36, 3, Decimal::FromInt(1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CAJA_UNI(c.description, Decimal::FromInt(c.quantity), c.mode), c.expected)
        << c.description.toStdString() << " mode " << c.mode;
  }
}

using LimCam = ScriptedTest;

TEST_F(LimCam, ChoiceGivesTheCharacterCodeAndCancelGivesHash) {
  const int codes[] = {35, 59, 44, 42, 32, 9};
  for (int i = 0; i < 6; ++i) {
    dialogs_.ExpectChoice("Limitador", i).Title("Limitador de campo");
    EXPECT_EQ(LIM_CAM(), codes[i]);
  }
  dialogs_.ExpectChoice("Limitador", std::nullopt);
  EXPECT_EQ(LIM_CAM(), 35);

  const DialogCall& call = dialogs_.calls().back();
  EXPECT_EQ(call.items.size(), 6);
  EXPECT_EQ(call.items.first(), U(" #  ALMUADILLA  # "));
  EXPECT_EQ(call.items.last(), U("    TABULACION    "));
  EXPECT_EQ(call.initial_index, 0);
}

// The postal-code table in memory; appends can be made to fail.
class FakePostalTable : public PostalCodeTable {
 public:
  std::optional<QString> Find(const QString& code) override {
    EXPECT_EQ(code.size(), 5) << code.toStdString();
    const auto it = rows.constFind(code);
    if (it == rows.constEnd()) return std::nullopt;
    return *it;
  }
  bool Append(const QString& code, const QString& name) override {
    appended << code + U("=") + name;
    if (refuse_appends) return false;
    rows.insert(code, name);
    return true;
  }
  QMap<QString, QString> rows;
  QStringList appended;
  bool refuse_appends = false;
};

TEST(PostalCodes, TownsFromTableBuiltInOrNothing) {
  FakePostalTable table;
  EXPECT_EQ(CP_POB(U("46100"), nullptr), std::nullopt);  // no table in either folder
  EXPECT_EQ(CP_POB(U(" 46100"), &table), U("Burjassot"));
  EXPECT_EQ(CP_POB(U("46989"), &table), U("Terramelar -Paterna"));
  EXPECT_EQ(CP_POB(U("28001"), &table), QString());
  table.rows.insert(U("46100"), U("BURJASSOT (VALENCIA)     "));
  table.rows.insert(U("28001"), U("Madrid"));
  EXPECT_EQ(CP_POB(U("46100"), &table), U("BURJASSOT (VALENCIA)"));
  EXPECT_EQ(CP_POB(U("28001"), &table), U("Madrid"));
}

TEST(PostalCodes, Provinces) {
  FakePostalTable table;
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"08001", "Barcelona"}, {"46001", "Valencia"}, {"8", "Barcelona"}, {" 15001", "La Coruña"},
      {"52", "Melilla"},      {"53", "     "},       {"", "     "},       {"0", "     "},
      {"123456", "     "},    {"-5", "     "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CP_PROV(U(c.code), &table), U(c.expected)) << c.code;
    EXPECT_EQ(CP_PROV(U(c.code), nullptr), U(c.expected)) << c.code;
  }
  EXPECT_EQ(CP_PROV(53, &table), U("     "));
  EXPECT_EQ(CP_PROV(8001, &table), U("Barcelona"));
  EXPECT_EQ(CP_PROV(1, &table), U("Alava"));

  // A province row of the table wins over the built-in name.
  table.rows.insert(U("08   "), U("BARCELONA   "));
  table.rows.insert(U("60   "), U("Sexta"));
  EXPECT_EQ(CP_PROV(U("08001"), &table), U("BARCELONA"));
  EXPECT_EQ(CP_PROV(60, &table), U("Sexta"));
}

TEST(PostalCodes, GrabarAddsOnlyMissingRows) {
  FakePostalTable table;
  CP_GRABAR(U("46100"), U("Burjassot"), U("Valencia"), &table);
  EXPECT_EQ(table.appended, QStringList({U("46100=Burjassot"), U("46   =Valencia")}));
  CP_GRABAR(U("46100"), U("Burjassot"), U("Valencia"), &table);
  CP_GRABAR(U("46900"), U("Torrent"), U("Valencia"), &table);
  EXPECT_EQ(table.appended.size(), 3);
  EXPECT_EQ(table.appended.last(), U("46900=Torrent"));

  // No table, no code, or blank names: nothing is written.
  CP_GRABAR(U("28001"), U("Madrid"), U("Madrid"), nullptr);
  CP_GRABAR(U("   "), U("Madrid"), U("Madrid"), &table);
  CP_GRABAR(U("28001"), U(" "), QString(), &table);
  EXPECT_EQ(table.appended.size(), 3);

  // A row that cannot be written is simply missing afterwards.
  table.refuse_appends = true;
  CP_GRABAR(U("28001"), U("Madrid"), U("Madrid"), &table);
  EXPECT_FALSE(table.rows.contains(U("28001")));
  EXPECT_EQ(PostalCodeFolders(U("/datos/quelvora/")),
            QStringList({U("/datos/quelvora"), U("/datos/DOLVANE")}));
}

TEST(PostalCodes, CodpostalFillsTheBoxesOfAWindow) {
  test::UiApp();
  QWidget window;
  window.setObjectName(U("WinCodPos"));
  auto* code = new QLineEdit(&window);
  code->setObjectName(U("T_Codpos"));
  auto* town = new QLineEdit(&window);
  town->setObjectName(U("T_Poblacion"));
  auto* province = new QLineEdit(&window);
  province->setObjectName(U("T_Provincia"));
  FakePostalTable table;

  code->setText(U(" 46100"));
  EXPECT_TRUE(CODPOSTAL(&window, &table));
  EXPECT_EQ(town->text(), U("Burjassot"));
  EXPECT_EQ(province->text(), U("Valencia"));

  // Without a table the town is left alone; the province still comes.
  town->setText(U("como estaba"));
  code->setText(U("08001"));
  EXPECT_TRUE(CODPOSTAL(U("WinCodPos"), nullptr));
  EXPECT_EQ(town->text(), U("como estaba"));
  EXPECT_EQ(province->text(), U("Barcelona"));

  // Not five characters: nothing changes.
  code->setText(U("4610"));
  EXPECT_FALSE(CODPOSTAL(&window, &table));
  EXPECT_EQ(province->text(), U("Barcelona"));
  EXPECT_FALSE(CODPOSTAL(&window, &table, U("T_Codpos"), U("T_NoExiste")));
}

}  // namespace
}  // namespace tolmo::ui
