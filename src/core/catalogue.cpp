#include "core/catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace tolmo::core {
namespace {

// Field lists, transcribed in their fixed order. Other programs share these
// files, so order, widths and decimals must never drift.

constexpr CatalogueField kEmpresa[] = {
    {"NEMP", 'N', 3, 0},       {"EMP", 'C', 30, 0},       {"EJERCICIO", 'N', 4, 0},
    {"DIRECCION", 'C', 30, 0}, {"POBLACION", 'C', 30, 0}, {"PROVINCIA", 'C', 30, 0},
    {"CODPOS", 'C', 5, 0},     {"PAIS", 'C', 30, 0},      {"CIF", 'C', 15, 0},
    {"TEL1", 'C', 15, 0},      {"FAX1", 'C', 15, 0},      {"MOVIL", 'C', 15, 0},
    {"BANCTA", 'C', 30, 0},    {"OBS", 'C', 30, 0},       {"EMAIL", 'C', 40, 0},
    {"NEMPANT", 'N', 3, 0},    {"NEMPSIG", 'N', 3, 0},    {"NEMPBUS", 'N', 3, 0},
    {"CIERREJER", 'N', 1, 0},  {"RUTA", 'C', 15, 0},      {"RUTACONTA", 'C', 50, 0},
    {"RUTALOGO", 'C', 50, 0},  {"IMPRESORA", 'C', 30, 0},
};

constexpr CatalogueField kPgc[] = {
    {"CODPGC", 'C', 4, 0},
    {"NOMPGC1", 'C', 40, 0},
    {"NOMPGC2", 'C', 100, 0},
};

constexpr CatalogueField kCuentas[] = {
    {"CODCTA", 'N', 8, 0},  {"NOMCTA", 'C', 40, 0}, {"DEBE", 'N', 14, 3},
    {"HABER", 'N', 14, 3},  {"SALDO", 'N', 14, 3},  {"DIRCTA", 'C', 30, 0},
    {"CODPOS", 'C', 5, 0},  {"POBCTA", 'C', 30, 0}, {"PROCTA", 'C', 30, 0},
    {"PAIS", 'C', 30, 0},   {"REGIMEN", 'N', 4, 0}, {"CIF", 'C', 15, 0},
    {"TEL1", 'C', 15, 0},   {"FAX1", 'C', 15, 0},   {"BANCTA", 'C', 30, 0},
};

// APUNTES and CIERRE.
constexpr CatalogueField kApuntes[] = {
    {"NASI", 'N', 6, 0},    {"APU", 'N', 3, 0},      {"FECHA", 'D', 10, 0},
    {"CODCTA", 'N', 8, 0},  {"NOMAPU", 'C', 40, 0},  {"DEBE", 'N', 14, 3},
    {"HABER", 'N', 14, 3},  {"SALDO", 'N', 14, 3},   {"NEMP", 'N', 3, 0},
    {"ASIENTO", 'C', 10, 0}, {"BANDERA", 'C', 15, 0},
};

// FAC92 and FACTURAS.
constexpr CatalogueField kFac92[] = {
    {"SERFAC", 'C', 1, 0},    {"NFAC", 'N', 6, 0},      {"FFAC", 'D', 10, 0},
    {"COD", 'N', 5, 0},       {"CLIENTE", 'C', 30, 0},  {"IMPBRUTO", 'N', 14, 3},
    {"DTO1", 'N', 5, 2},      {"IMPDTO1", 'N', 14, 3},  {"BIMP", 'N', 14, 3},
    {"IVA", 'N', 5, 2},       {"IMPIVA", 'N', 14, 3},   {"BIMPT2", 'N', 14, 3},
    {"IVAT2", 'N', 5, 2},     {"IMPIVAT2", 'N', 14, 3}, {"BIMPT3", 'N', 14, 3},
    {"IVAT3", 'N', 5, 2},     {"IMPIVAT3", 'N', 14, 3}, {"REQ", 'N', 5, 2},
    {"IMPREQ", 'N', 14, 3},   {"RET", 'N', 5, 2},       {"IMPRET", 'N', 14, 3},
    {"TFAC", 'N', 14, 3},     {"PEND", 'N', 14, 3},     {"ASIENTO", 'N', 6, 0},
    {"REGIMEN", 'N', 4, 0},   {"REF", 'C', 30, 0},      {"CODCTA", 'N', 8, 0},
    {"EMP", 'N', 5, 0},       {"NEMP", 'N', 5, 0},      {"FPAGO", 'N', 4, 0},
    {"DPAGO", 'C', 4, 0},     {"ACTA", 'N', 14, 3},     {"USUARIO", 'N', 4, 0},
    {"VEND", 'N', 4, 0},      {"COMIVEN", 'N', 5, 2},
};

constexpr CatalogueField kFacreb[] = {
    {"NREG", 'N', 5, 0},     {"FREG", 'D', 10, 0},    {"CODIGO", 'N', 8, 0},
    {"NOMCTA", 'C', 40, 0},  {"CIF", 'C', 15, 0},     {"REF", 'C', 15, 0},
    {"BIMP", 'N', 14, 3},    {"IVA", 'N', 5, 2},      {"CUOTA", 'N', 14, 3},
    {"BIMPT2", 'N', 14, 3},  {"IVAT2", 'N', 5, 2},    {"CUOTAT2", 'N', 14, 3},
    {"BIMPT3", 'N', 14, 3},  {"IVAT3", 'N', 5, 2},    {"CUOTAT3", 'N', 14, 3},
    {"REQ", 'N', 5, 2},      {"IMPREQ", 'N', 14, 3},  {"RET", 'N', 5, 2},
    {"IMPRET", 'N', 14, 3},  {"TFAC", 'N', 14, 3},    {"PEND", 'N', 14, 3},
    {"ASIENTO", 'N', 6, 0},  {"REGIMEN", 'N', 4, 0},  {"NEMP", 'N', 5, 0},
    {"NUMREG", 'N', 5, 0},
};

constexpr CatalogueField kFacvto[] = {
    {"NREG", 'N', 5, 0},    {"FVTO", 'D', 10, 0},    {"CODIGO", 'N', 8, 0},
    {"NOMCTA", 'C', 40, 0}, {"REF", 'C', 15, 0},     {"IMPORTE", 'N', 14, 3},
    {"BANCO", 'N', 8, 0},   {"NEMP", 'N', 5, 0},     {"REGANY", 'N', 4, 0},
    {"NUMREG", 'N', 5, 0},
};

constexpr CatalogueField kCobros[] = {
    {"SERFAC", 'C', 1, 0},  {"NFAC", 'N', 6, 0},     {"FFAC", 'D', 10, 0},
    {"FCOB", 'D', 10, 0},   {"IMPORTE", 'N', 14, 3}, {"DESCRIP", 'C', 30, 0},
    {"FVTO", 'D', 10, 0},   {"BANCO", 'N', 8, 0},    {"NEMP", 'N', 5, 0},
    {"NASI", 'N', 6, 0},    {"NEMPASI", 'N', 5, 0},  {"FASI", 'D', 10, 0},
};

constexpr CatalogueField kPagos[] = {
    {"NREG", 'N', 5, 0},    {"FREG", 'D', 10, 0},    {"FPAG", 'D', 10, 0},
    {"IMPORTE", 'N', 14, 3}, {"DESCRIP", 'C', 30, 0}, {"FVTO", 'D', 10, 0},
    {"BANCO", 'N', 8, 0},   {"NEMP", 'N', 5, 0},     {"NASI", 'N', 6, 0},
    {"NEMPASI", 'N', 5, 0}, {"FASI", 'D', 10, 0},
};

constexpr CatalogueField kRemesa[] = {
    {"SERIE", 'N', 2, 0},    {"NREM", 'N', 5, 0},     {"LREM", 'N', 3, 0},
    {"FREM", 'D', 10, 0},    {"NEMPREG", 'N', 3, 0},  {"NREG", 'N', 5, 0},
    {"NFRA", 'C', 15, 0},    {"CODCTA", 'N', 8, 0},   {"NOMCTA", 'C', 30, 0},
    {"IMPORTE", 'N', 14, 3}, {"BANCTA", 'C', 30, 0},  {"TALON", 'C', 30, 0},
    {"FVTO", 'D', 10, 0},    {"CODBAN", 'N', 8, 0},   {"NASI", 'N', 6, 0},
    {"TRANOMI", 'N', 1, 0},
};

constexpr CatalogueField kRemlin[] = {
    {"SERIE", 'N', 2, 0},
    {"NREM", 'N', 5, 0},
    {"LREM", 'N', 3, 0},
    {"LINEA", 'C', 40, 0},
};

// TOPCOD and CODIGOS.
constexpr CatalogueField kTopcod[] = {
    {"GRUPO", 'N', 2, 0},     {"COD", 'N', 4, 0},       {"NOMCOD", 'C', 30, 0},
    {"DIRECCION", 'C', 30, 0}, {"POBLACION", 'C', 30, 0}, {"PROVINCIA", 'C', 30, 0},
    {"CODPOS", 'C', 5, 0},    {"CIF", 'C', 15, 0},      {"TEL1", 'C', 15, 0},
    {"FAX", 'C', 15, 0},      {"MOVIL", 'C', 15, 0},    {"EMAIL", 'C', 40, 0},
    {"MES1", 'N', 16, 5},     {"MES2", 'N', 16, 5},     {"MES3", 'N', 16, 5},
    {"MES4", 'N', 16, 5},     {"MES5", 'N', 16, 5},     {"MES6", 'N', 16, 5},
    {"MES7", 'N', 16, 5},     {"MES8", 'N', 16, 5},     {"MES9", 'N', 16, 5},
    {"MES10", 'N', 16, 5},    {"MES11", 'N', 16, 5},    {"MES12", 'N', 16, 5},
    {"MEST", 'N', 16, 5},
};

// The sister warehouse program's tables that this program reads.

constexpr CatalogueField kAlbaran[] = {
    {"SERALB", 'C', 1, 0},    {"NALB", 'N', 6, 0},      {"LINALB", 'N', 3, 0},
    {"FALB", 'D', 10, 0},     {"CODCLI", 'N', 5, 0},    {"CODART", 'C', 10, 0},
    {"NOMART", 'C', 30, 0},   {"UNIDAD", 'N', 13, 2},   {"PRECIO", 'N', 16, 5},
    {"DESCUENTO", 'N', 5, 2}, {"IVA", 'N', 5, 2},       {"REQ", 'N', 5, 2},
    {"TIPIVA", 'N', 1, 0},    {"ACTA", 'N', 14, 3},     {"USUARIO", 'N', 4, 0},
    {"VEND", 'N', 4, 0},      {"COMIVEN", 'N', 5, 2},   {"NEMP", 'N', 3, 0},
    {"SERFAC", 'C', 1, 0},    {"NFAC", 'N', 6, 0},      {"SERPED", 'C', 1, 0},
    {"NPED", 'N', 6, 0},      {"LINPED", 'N', 3, 0},    {"FPED", 'D', 10, 0},
    {"TRANSP", 'C', 15, 0},   {"PORTES", 'N', 1, 0},    {"BULTOS", 'N', 2, 0},
    {"FPAGO", 'N', 4, 0},     {"DPAGO", 'C', 4, 0},     {"CODIGOS", 'C', 10, 0},
    {"PCOSTE", 'N', 16, 5},   {"PERSON", 'C', 30, 0},
};

constexpr CatalogueField kClientes[] = {
    {"COD", 'N', 5, 0},        {"CLIENTE", 'C', 30, 0},  {"COMERCIAL", 'C', 30, 0},
    {"DIRECCION", 'C', 30, 0}, {"POBLACION", 'C', 30, 0}, {"PROVINCIA", 'C', 30, 0},
    {"PAIS", 'C', 30, 0},      {"CODPOS", 'C', 5, 0},    {"CIF", 'C', 15, 0},
    {"TEL1", 'C', 15, 0},      {"FAX", 'C', 15, 0},      {"MOVIL", 'C', 15, 0},
    {"PAGO", 'N', 4, 0},       {"DPAGO", 'C', 4, 0},     {"DIAVTO", 'C', 20, 0},
    {"RET", 'N', 5, 2},        {"BANNOM", 'C', 30, 0},   {"BANDIR", 'C', 30, 0},
    {"BANPOB", 'C', 30, 0},    {"BANCTA", 'C', 30, 0},   {"RIESGO", 'N', 14, 3},
    {"VEND", 'N', 3, 0},       {"ZONA", 'N', 3, 0},      {"RUTA", 'N', 3, 0},
    {"ACTIVI", 'N', 3, 0},     {"REPRE", 'N', 3, 0},     {"OBS", 'C', 30, 0},
    {"CONTACTO", 'C', 30, 0},  {"EMAIL", 'C', 40, 0},    {"ENVCLI", 'C', 30, 0},
    {"ENVDIR", 'C', 30, 0},    {"ENVPOB", 'C', 30, 0},   {"ENVPROV", 'C', 30, 0},
    {"ENVCP", 'C', 5, 0},      {"TEL2", 'C', 15, 0},     {"FAX2", 'C', 15, 0},
    {"TRANSP", 'C', 15, 0},    {"SUBCTA", 'N', 8, 0},    {"FALTA", 'D', 10, 0},
    {"FMOD", 'D', 10, 0},      {"CODIGOS", 'C', 10, 0},
};

constexpr CatalogueField kProvee[] = {
    {"COD", 'N', 5, 0},        {"PROVEE", 'C', 30, 0},   {"COMERCIAL", 'C', 30, 0},
    {"DIRECCION", 'C', 30, 0}, {"POBLACION", 'C', 30, 0}, {"PROVINCIA", 'C', 30, 0},
    {"PAIS", 'C', 30, 0},      {"CODPOS", 'C', 5, 0},    {"CIF", 'C', 15, 0},
    {"TEL1", 'C', 15, 0},      {"TEL2", 'C', 15, 0},     {"FAX1", 'C', 15, 0},
    {"OBS", 'C', 30, 0},       {"CONTACTO", 'C', 30, 0}, {"EMAIL", 'C', 40, 0},
    {"REPRE", 'N', 3, 0},      {"FPAGO", 'N', 4, 0},     {"BANCTA", 'C', 30, 0},
    {"TIVA", 'N', 1, 0},       {"DTO1", 'N', 5, 2},      {"TRANSP", 'C', 15, 0},
    {"SUBCTA", 'N', 8, 0},     {"PORTES", 'N', 1, 0},
};

constexpr TableLayout kLayouts[] = {
    {"EMPRESA", kEmpresa}, {"PGC", kPgc},         {"CUENTAS", kCuentas}, {"APUNTES", kApuntes},
    {"FAC92", kFac92},     {"FACREB", kFacreb},   {"FACVTO", kFacvto},   {"COBROS", kCobros},
    {"PAGOS", kPagos},     {"REMESA", kRemesa},   {"REMLIN", kRemlin},   {"TOPCOD", kTopcod},
    {"ALBARAN", kAlbaran}, {"CLIENTES", kClientes}, {"PROVEE", kProvee},
};

const TableLayout& Layout(std::string_view name) {
  for (const TableLayout& l : kLayouts)
    if (l.name == name) return l;
  Q_UNREACHABLE();
}

// Every name the catalogue answers to: its layout and its folder.
struct CatalogueEntry {
  std::string_view name;
  std::string_view layout;
  TableFolder folder;
};

constexpr CatalogueEntry kEntries[] = {
    {"EMPRESA", "EMPRESA", TableFolder::kProgram},
    {"PGC", "PGC", TableFolder::kProgram},
    {"CUENTAS", "CUENTAS", TableFolder::kCompany},
    {"APUNTES", "APUNTES", TableFolder::kCompany},
    {"CIERRE", "APUNTES", TableFolder::kCompany},
    {"FAC92", "FAC92", TableFolder::kCompany},
    {"COBROS", "COBROS", TableFolder::kCompany},
    {"FACREB", "FACREB", TableFolder::kCompany},
    {"PAGOS", "PAGOS", TableFolder::kCompany},
    {"FACVTO", "FACVTO", TableFolder::kCompany},
    {"TOPCOD", "TOPCOD", TableFolder::kCompany},
    {"REMESA", "REMESA", TableFolder::kCompany},
    {"REMLIN", "REMLIN", TableFolder::kCompany},
    {"EMP", "EMPRESA", TableFolder::kOtherProgram},
    {"EMPCON", "EMPRESA", TableFolder::kOtherProgram},
    {"FACTURAS", "FAC92", TableFolder::kOtherProgram},
    {"CODIGOS", "TOPCOD", TableFolder::kOtherProgram},
    {"ALBARAN", "ALBARAN", TableFolder::kOtherProgram},
    {"CLIENTES", "CLIENTES", TableFolder::kOtherProgram},
    {"PROVEE", "PROVEE", TableFolder::kOtherProgram},
};

const CatalogueEntry* FindEntry(const QString& table) {
  const QByteArray name = NormaliseTableName(table).toLatin1();
  for (const CatalogueEntry& e : kEntries)
    if (e.name == std::string_view(name.constData(), name.size())) return &e;
  return nullptr;
}

QStringList NamesOf(std::optional<TableFolder> folder) {
  QStringList names;
  for (const CatalogueEntry& e : kEntries)
    if (!folder || e.folder == *folder)
      names << QString::fromLatin1(e.name.data(), static_cast<qsizetype>(e.name.size()));
  return names;
}

std::string EncodePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

int TableLayout::record_length() const {
  int length = 1;  // deletion mark
  for (const CatalogueField& f : fields) length += f.type == 'D' ? 8 : f.width;
  return length;
}

QString NormaliseTableName(const QString& table) {
  QString name = table.trimmed().toUpper();
  if (name.endsWith(QLatin1String(".DBF"))) name.chop(4);
  return name;
}

const TableLayout* FindTableLayout(const QString& table) {
  const CatalogueEntry* e = FindEntry(table);
  return e ? &Layout(e->layout) : nullptr;
}

std::optional<TableFolder> FolderOfTable(const QString& table) {
  const CatalogueEntry* e = FindEntry(table);
  if (!e) return std::nullopt;
  return e->folder;
}

const QStringList& CatalogueTableNames() {
  static const QStringList names = NamesOf(std::nullopt);
  return names;
}

const QStringList& ProgramTables() {
  static const QStringList names = NamesOf(TableFolder::kProgram);
  return names;
}

const QStringList& CompanyTables() {
  static const QStringList names = NamesOf(TableFolder::kCompany);
  return names;
}

std::vector<storage::FieldSpec> FieldSpecs(const TableLayout& layout) {
  std::vector<storage::FieldSpec> specs;
  specs.reserve(layout.fields.size());
  for (const CatalogueField& f : layout.fields)
    specs.push_back({std::string(f.name), f.type, f.width, f.decimals});
  return specs;
}

CreateResult CREAR(const QString& table, const QString& folder) {
  const QString name = NormaliseTableName(table);
  const QString file = name + QLatin1String(".DBF");
  const QString path = folder.isEmpty() ? file : QDir(folder).filePath(file);

  CreateResult result;
  result.path = QDir::toNativeSeparators(path);

  const TableLayout* layout = FindTableLayout(name);
  if (!layout) {
    result.outcome = CreateOutcome::kUnknownTable;
    result.message = QStringLiteral("No se puede crear el fichero:\n%1\n"
                                    "No figura en el catalogo de tablas del programa.")
                         .arg(result.path);
    return result;
  }

  // Any spelling of the name counts: files copied from other systems may be in
  // lower case, and such a file must not be shadowed by a new empty table.
  if (auto found = storage::DbfTable::FindFile(EncodePath(path))) {
    result.outcome = CreateOutcome::kAlreadyExists;
    result.path = QDir::toNativeSeparators(QFile::decodeName(found->c_str()));
    return result;
  }

  const storage::Status status = storage::DbfTable::Create(EncodePath(path), FieldSpecs(*layout));
  if (status.ok()) {
    result.outcome = CreateOutcome::kCreated;
    return result;
  }
  // Another copy of the program may have made it in the meantime.
  if (auto found = storage::DbfTable::FindFile(EncodePath(path))) {
    result.outcome = CreateOutcome::kAlreadyExists;
    result.path = QDir::toNativeSeparators(QFile::decodeName(found->c_str()));
    return result;
  }

  result.outcome = CreateOutcome::kFailed;
  result.detail = QString::fromStdString(status.message());
  const QString dir = folder.isEmpty() ? QDir::currentPath() : folder;
  QString reason;
  if (!QFileInfo(dir).isDir())
    reason = QStringLiteral("La carpeta %1 no existe.").arg(QDir::toNativeSeparators(dir));
  else if (status.kind() == storage::ErrorKind::kAccessDenied)
    reason = QStringLiteral("No hay permiso para escribir en la carpeta %1.")
                 .arg(QDir::toNativeSeparators(dir));
  else
    reason = QStringLiteral("Error del sistema: %1").arg(result.detail);
  result.message = QStringLiteral("No se puede crear el fichero:\n%1\n%2").arg(result.path, reason);
  return result;
}

}  // namespace tolmo::core
