#include "core/index_definitions.h"

namespace tolmo::core {
namespace {

constexpr IndexDefinition kDefinitions[] = {
    {"EMPRESA", TableFolder::kProgram, "NEMP", "UPPER(EMP)"},
    {"CUENTAS", TableFolder::kCompany, "CODCTA", "UPPER(NOMCTA)"},
    {"APUNTES", TableFolder::kCompany, "NASI", "STR(CODCTA,8)+DTOS(FECHA)+STR(NASI,6)"},
    {"CIERRE", TableFolder::kCompany, "NASI", "STR(CODCTA,8)+DTOS(FECHA)+STR(NASI,6)"},
    {"FAC92", TableFolder::kCompany, "SERIE(SERFAC,NFAC)", "UPPER(CLIENTE)+DTOS(FFAC)"},
    {"COBROS", TableFolder::kCompany, "SERIE(SERFAC,NFAC)", ""},
    {"FACREB", TableFolder::kCompany, "NREG", "UPPER(NOMCTA)+DTOS(FREG)"},
    {"PAGOS", TableFolder::kCompany, "NREG", ""},
    {"FACVTO", TableFolder::kCompany, "NREG", "FVTO"},
    {"TOPCOD", TableFolder::kCompany, "(GRUPO*1000)+COD", "UPPER(NOMCOD)"},
    {"PGC", TableFolder::kProgram, "CODPGC", "UPPER(NOMPGC1)"},
    {"REMESA", TableFolder::kCompany, "(SERIE*100000)+NREM", ""},
    {"REMLIN", TableFolder::kCompany, "STR(SERIE,2)+STR(NREM,5)+STR(LREM,3)", ""},
};

constexpr std::string_view kRow1[] = {"EMPRESA"};
constexpr std::string_view kRow2[] = {"CUENTAS"};
constexpr std::string_view kRow3[] = {"APUNTES"};
constexpr std::string_view kRow4[] = {"CIERRE"};
constexpr std::string_view kRow5[] = {"FAC92"};
constexpr std::string_view kRow6[] = {"COBROS"};
constexpr std::string_view kRow7[] = {"FACREB"};
constexpr std::string_view kRow8[] = {"PAGOS"};
constexpr std::string_view kRow9[] = {"FACVTO"};
constexpr std::string_view kRow10[] = {"TOPCOD"};
constexpr std::string_view kRow11[] = {"PGC"};
constexpr std::string_view kRow12[] = {"REMESA", "REMLIN"};

constexpr RegenerationRow kRows[] = {
    {1, "Fichero de empresas", kRow1},
    {2, "Fichero de cuentas contables", kRow2},
    {3, "Fichero de Asientos Contables", kRow3},
    {4, "Fichero de Asientos de Cierre", kRow4},
    {5, "Fichero de Facturas Emitidas", kRow5},
    {6, "Fichero de Cobros de Facturas", kRow6},
    {7, "Fichero de Facturas Recibidas", kRow7},
    {8, "Fichero de Pagos de Facturas", kRow8},
    {9, "Fichero de Vto. Fras. Recibidas", kRow9},
    {10, "Fichero de Codigos", kRow10},
    {11, "Fichero de Plan General Contable", kRow11},
    {12, "Fichero de Remesas", kRow12},
};

QString ToQString(std::string_view s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

const IndexDefinition* FindByName(std::string_view name) {
  for (const IndexDefinition& d : kDefinitions)
    if (d.table == name) return &d;
  return nullptr;
}

}  // namespace

std::string_view IndexDefinition::tag_name(int n) const {
  if (n == 1) return kTagOrden1;
  if (n == 2 && !orden2.empty()) return kTagOrden2;
  return {};
}

std::string_view IndexDefinition::key(int n) const {
  if (n == 1) return orden1;
  if (n == 2) return orden2;
  return {};
}

std::span<const IndexDefinition> IndexDefinitions() { return kDefinitions; }

const IndexDefinition* FindIndexDefinition(const QString& table) {
  const QByteArray name = NormaliseTableName(table).toLatin1();
  return FindByName(std::string_view(name.constData(), static_cast<size_t>(name.size())));
}

const QStringList& RegenerationOrder() {
  static const QStringList order = [] {
    QStringList names;
    for (const IndexDefinition& d : kDefinitions) names << ToQString(d.table);
    return names;
  }();
  return order;
}

QStringList TablesToRegenerate(const QString& request) {
  if (request.trimmed().compare(QLatin1String("TODOS"), Qt::CaseInsensitive) == 0)
    return RegenerationOrder();
  if (const IndexDefinition* d = FindIndexDefinition(request)) return {ToQString(d->table)};
  return {};
}

int RegenerationRow::steps() const {
  int steps = 0;
  for (std::string_view t : tables) steps += FindByName(t)->tag_count();
  return steps;
}

std::span<const RegenerationRow> RegenerationRows() { return kRows; }

std::optional<RegenerationStep> RegenerationStepOf(const QString& table) {
  const IndexDefinition* def = FindIndexDefinition(table);
  if (!def) return std::nullopt;
  for (const RegenerationRow& row : kRows) {
    int step = 1;
    for (std::string_view t : row.tables) {
      if (t == def->table) return RegenerationStep{&row, step};
      step += FindByName(t)->tag_count();
    }
  }
  return std::nullopt;
}

}  // namespace tolmo::core
