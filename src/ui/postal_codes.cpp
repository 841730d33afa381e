#include "ui/postal_codes.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <QWidget>

#include "ui/padding.h"
#include "ui/window_placing.h"

namespace tolmo::ui {
namespace {

const char* const kProvinces[] = {
    "Alava",     "Albacete",   "Alicante",  "Almeria",    "Avila",
    "Badajoz",   "Baleares",   "Barcelona", "Burgos",     "Caceres",
    "Cadiz",     "Castellón",  "Ciudad Real", "Cordoba",  "La Coruña",
    "Cuenca",    "Gerona",     "Granada",   "Guadalajara", "Guipuzcoa",
    "Huelva",    "Huesca",     "Jaén",      "León",       "Lerida",
    "La Rioja",  "Lugo",       "Madrid",    "Malaga",     "Murcia",
    "Navarra",   "Orense",     "Asturias",  "Palencia",   "Las Palmas",
    "Pontevedra", "Salamanca", "Sta.Cruz de Tenerife", "Cantabria", "Segovia",
    "Sevilla",   "Soria",      "Tarragona", "Teruel",     "Toledo",
    "Valencia",  "Valladolid", "Vizcaya",   "Zamora",     "Zaragoza",
    "Ceuta",     "Melilla",
};

struct Town {
  const char* code;
  const char* name;
};

const Town kTowns[] = {
    {"46035", "Benimamet"},       {"46100", "Burjassot"}, {"46900", "Torrent"},
    {"46920", "Mislata"},         {"46930", "Quart de Poblet"}, {"46940", "Manises"},
    {"46950", "Xirivella"},       {"46960", "Aldaia"},    {"46970", "Alaquas"},
    {"46980", "Paterna"},         {"46989", "Terramelar -Paterna"},
};

QString TrimmedRight(const QString& s) {
  int end = s.size();
  while (end > 0 && s[end - 1].isSpace()) --end;
  return s.left(end);
}

QString TrimmedLeft(const QString& s) {
  int start = 0;
  while (start < s.size() && s[start].isSpace()) ++start;
  return s.mid(start);
}

// The number at the start of a text, as xBase's VAL reads it: leading
// blanks, an optional sign, then digits up to the first other character.
long long LeadingNumber(const QString& text) {
  const QString t = TrimmedLeft(text);
  int i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
    negative = t[i] == QLatin1Char('-');
    ++i;
  }
  long long n = 0;
  for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i) {
    if (n < 1000000000LL) n = n * 10 + t[i].digitValue();
  }
  return negative ? -n : n;
}

int ProvinceOf(long long code) {
  if (code <= 999) return static_cast<int>(code);
  // A postal code: its first two digits written five wide (8001 -> " 8").
  if (code > 99999) return 0;
  return QString::number(code).rightJustified(5, QLatin1Char(' ')).left(2).trimmed().toInt();
}

void SetText(QWidget* box, const QString& text) { box->setProperty("text", text); }

}  // namespace

QStringList PostalCodeFolders(const QString& program_folder) {
  const QString program = QDir::cleanPath(program_folder);
  return {program, QDir::cleanPath(QFileInfo(program).path() + QStringLiteral("/DOLVANE"))};
}

QString BuiltInProvince(int province) {
  if (province < 1 || province > 52) return Blanks(5);
  return QString::fromUtf8(kProvinces[province - 1]);
}

QString BuiltInTown(const QString& code) {
  for (const Town& t : kTowns) {
    if (code == QLatin1String(t.code)) return QString::fromUtf8(t.name);
  }
  return QString();
}

std::optional<QString> CP_POB(const QString& code, PostalCodeTable* table) {
  if (table == nullptr) return std::nullopt;
  const QString key = TrimmedRight(TrimmedLeft(code));
  if (key.size() <= 5) {
    if (const auto town = table->Find(PadRight(key, 5))) return TrimmedRight(*town);
  }
  return BuiltInTown(key);
}

QString CP_PROV(const QString& code, PostalCodeTable* table) {
  const long long n = LeadingNumber(code);
  return CP_PROV(n > 999999 ? 999999 : n < -1 ? -1 : static_cast<int>(n), table);
}

QString CP_PROV(int code, PostalCodeTable* table) {
  const int province = ProvinceOf(code);
  if (table != nullptr && province >= 1 && province <= 99) {
    const QString key = QString::number(province).rightJustified(2, QLatin1Char('0')) + Blanks(3);
    if (const auto name = table->Find(key)) {
      const QString trimmed = TrimmedRight(*name);
      if (!trimmed.isEmpty()) return trimmed;
    }
  }
  return BuiltInProvince(province);
}

void CP_GRABAR(const QString& code, const QString& town, const QString& province,
               PostalCodeTable* table) {
  const QString key = code.trimmed();
  if (table == nullptr || key.isEmpty() || key.size() > 5) return;
  const QString code_key = PadRight(key, 5);
  if (!town.trimmed().isEmpty() && !table->Find(code_key)) table->Append(code_key, town);
  const QString province_key = PadRight(key.left(2), 5);
  if (!province.trimmed().isEmpty() && !table->Find(province_key)) {
    table->Append(province_key, province);
  }
}

bool CODPOSTAL(QWidget* window, PostalCodeTable* table, const QString& code_box,
               const QString& town_box, const QString& province_box) {
  QWidget* code = FindControl(window, code_box);
  QWidget* town = FindControl(window, town_box);
  QWidget* province = FindControl(window, province_box);
  if (code == nullptr || town == nullptr || province == nullptr) return false;
  const QString value = TrimmedRight(TrimmedLeft(code->property("text").toString()));
  if (value.size() != 5) return false;
  if (const auto name = CP_POB(value, table)) SetText(town, *name);
  SetText(province, CP_PROV(value, table).trimmed());
  return true;
}

bool CODPOSTAL(const QString& window, PostalCodeTable* table, const QString& code_box,
               const QString& town_box, const QString& province_box) {
  return CODPOSTAL(FindWindow(window), table, code_box, town_box, province_box);
}

}  // namespace tolmo::ui
