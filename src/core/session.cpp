#include "core/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <array>
#include <exception>

#include "core/file_ops.h"

namespace tolmo::core {
namespace {

// `name` inside `folder` as it is spelt on disk when only the case differs;
// `name` itself when it exists or when nothing matches.
QString ChildNameOnDisk(const QString& folder, const QString& name) {
  const QDir dir(folder);
  if (name.isEmpty() || dir.exists(name)) return name;
  const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QString& entry : entries) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  }
  return name;
}

// The chain of active functions. Kept as plain pointers to literals in a
// fixed array so that a crash handler may read it without allocating.
constexpr int kMaxActive = 64;
std::array<const char*, kMaxActive> g_active{};
int g_active_depth = 0;
QStringList g_at_throw;

QStringList CurrentChain() {
  QStringList chain;
  for (int i = 0; i < g_active_depth && i < kMaxActive; ++i) chain << QString::fromUtf8(g_active[i]);
  return chain;
}

}  // namespace

std::pair<QDate, QDate> FiscalYearDates(const QString& program_folder, int year) {
  if (year <= 0) return {QDate(), QDate()};
  if (program_folder.toUpper().contains(QLatin1String(".KRB")) && year >= 2006) {
    return {QDate(year - 1, 11, 1), QDate(year, 10, 31)};
  }
  return {QDate(year, 1, 1), QDate(year, 12, 31)};
}

void Session::SetProgramFolder(const QString& folder, const QString& config_file) {
  const QString native = NativePath(folder);
  RUTAINI = native;
  RUTATOLMO = native;
  RUTAPROGRAMA = native;
  NOMFICINI = NativePath(config_file);
  NOMPROGRAMA = NOMBRE_PROGRAMA();
}

void Session::SelectCompany(const CompanyYear& company) {
  const QString name = company.name.trimmed();
  const QString year_text = QString::number(company.year);
  EMPRESA = name + QLatin1Char(' ') + year_text;
  NOMEMP = name;
  NOMEMPRESC = name;
  NOMEMPRESA = name + QStringLiteral(" (") +
               QStringLiteral("%1").arg(company.year, 4, 10, QLatin1Char('0')) +
               QLatin1Char(')');
  EJERANY = company.year;
  EJERCERRADO = company.closed.value_or(0) == 1 ? 1 : 0;
  EMP_IMPRESORA = company.printer ? company.printer->trimmed() : QString();
  NUMEMP = company.number;
  RECNOEMPRESA = company.record;

  const QString folder_name = ChildNameOnDisk(RUTAPROGRAMA, company.folder.trimmed());
  DIREMP = company.folder.trimmed();
  RUTAEMPRESA = NativePath(RUTAPROGRAMA + QLatin1Char('/') + folder_name);
  RUTAEMP = RUTAEMPRESA;

  const auto [first, last] = FiscalYearDates(RUTAPROGRAMA, company.year);
  DMA = first;
  DMA1 = first;
  DMA2 = last;
}

QString Session::DefaultTableFolder() const {
  return HasCompany() && !RUTAEMPRESA.trimmed().isEmpty() ? RUTAEMPRESA : RUTAPROGRAMA;
}

// --- Program identity -------------------------------------------------------

QString PROGRAMA() { return QString::fromUtf8(kProgramId); }

bool PROGRAMA(const QString& name) {
  const QString wanted = name.trimmed();
  for (int i = 0; i < g_active_depth && i < kMaxActive; ++i) {
    if (wanted.compare(QLatin1String(g_active[i]), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

ActiveFunction::ActiveFunction(const char* name) : exceptions_at_entry_(std::uncaught_exceptions()) {
  // Normal flow again: whatever unwound before was handled.
  g_at_throw.clear();
  if (g_active_depth < kMaxActive) g_active[g_active_depth] = name;
  ++g_active_depth;
}

ActiveFunction::~ActiveFunction() {
  if (std::uncaught_exceptions() > exceptions_at_entry_) {
    // The innermost marked function being unwound records the chain.
    if (g_at_throw.isEmpty()) g_at_throw = CurrentChain();
  } else {
    g_at_throw.clear();
  }
  --g_active_depth;
}

QStringList ActiveFunctions() { return CurrentChain(); }

const char* const* ActiveFunctionNames(int* count) {
  *count = g_active_depth < kMaxActive ? g_active_depth : kMaxActive;
  return g_active.data();
}

QStringList TakeActiveFunctionsAtThrow() {
  QStringList chain;
  chain.swap(g_at_throw);
  return chain;
}

QString NOMBRE_PROGRAMA(const QString& id) {
  if (id.trimmed().compare(QLatin1String(kProgramId), Qt::CaseInsensitive) == 0) {
    return QString::fromUtf8(kProgramDisplayName);
  }
  return id;
}

QString VERSION_PROGRAMA(const QString& id) {
  if (id.trimmed().compare(QLatin1String(kProgramId), Qt::CaseInsensitive) == 0) {
    return NOMBRE_PROGRAMA(id) + QStringLiteral(" v%1.%2").arg(kBuildYear - kFirstYear).arg(kBuildMonth);
  }
  return id;
}

QString ExecutablePath() {
  if (QCoreApplication::instance() != nullptr) {
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty()) return QDir::toNativeSeparators(path);
  }
  // Before (or without) the application object: the kernel knows.
  const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return QDir::toNativeSeparators(target);
}

QString FICHERO_PROGRAMA(const QString& id) {
  const QString wanted = id.trimmed().toUpper();
  if (wanted == QLatin1String(kProgramId)) return QString::fromUtf8(kExecutableName);
  if (wanted == QLatin1String("RUTAFICHEROEXE")) return ExecutablePath();
  return QFileInfo(ExecutablePath()).fileName();
}

QString RUTA_PROGRAMA() {
  const QString path = ExecutablePath();
  if (path.isEmpty()) return {};
  return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

QString NOMPROPIO(const QString& text) {
  QString out = text.toLower();
  bool word_start = true;
  for (QChar& c : out) {
    if (c == QLatin1Char(' ')) {
      word_start = true;
    } else if (word_start) {
      c = c.toUpper();
      word_start = false;
    }
  }
  return out;
}

QString TITULOQIMP(const QString& title) {
  static const QString kPrefix = QStringLiteral("IMPRIMIR: ");
  if (title.left(kPrefix.size()).toUpper() == kPrefix) return title.mid(kPrefix.size());
  return title;
}

}  // namespace tolmo::core
