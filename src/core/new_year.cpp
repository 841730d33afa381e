#include "core/new_year.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <variant>

#include "core/catalogue.h"
#include "core/company_registry.h"
#include "core/file_ops.h"
#include "core/regeneration.h"
#include "storage/dbf.h"

namespace tolmo::core {
namespace {

const QString kOld = QStringLiteral("VIEJA");  // alias of the old year's tables while copied

QString Three(int number) { return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')); }

// Every file of `folder` on disk, so that the new folder survives a power cut
// once it has its name.
void SyncFiles(const QString& folder) {
  for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) {
    const int fd = ::open(QFile::encodeName(f.filePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
  SyncFolder(folder);
}

// The file `name` of `folder` as it is on disk, whatever its case; empty when absent.
QString FoundFile(const QString& folder, const QString& name) {
  auto found = storage::DbfTable::FindFile(QFile::encodeName(QDir(folder).filePath(name)).toStdString());
  return found ? QFile::decodeName(found->c_str()) : QString();
}

// Copies the visible records of the old year's `table` into the work folder
// (the same layout: regeneration brings it to the catalogue's).
bool CopyOldTable(Workspace& ws, const QString& old_folder, const QString& work, const QString& table,
                  QString* error) {
  ws.CLOSETABLES();
  if (FoundFile(old_folder, table + QStringLiteral(".DBF")).isEmpty()) {
    *error = QStringLiteral("No existe el fichero ") + QDir::toNativeSeparators(QDir(old_folder).filePath(table + ".DBF"));
    return false;
  }
  Table* t = ws.ABRIRDBF(table, QStringLiteral("SIN_INDICE"), kOld, QStringLiteral("shared"), old_folder);
  if (t == nullptr) {
    *error = QStringLiteral("No se puede abrir el fichero ") +
             QDir::toNativeSeparators(QDir(old_folder).filePath(table + ".DBF")) + QLatin1Char('\n') + ws.last_error();
    return false;
  }
  const bool ok = t->CopyTo(QDir(work).filePath(table + QStringLiteral(".DBF")));
  if (!ok)
    *error = QStringLiteral("No se ha podido copiar el fichero ") + QDir::toNativeSeparators(t->path()) +
             QLatin1Char('\n') + t->last_error();
  ws.CLOSETABLES();
  return ok;
}

// The chart of the new year starts from nothing: DEBE, HABER and SALDO at 0.
bool ClearFigures(Workspace& ws, const QString& work, QString* error) {
  Table* t = ws.ABRIRDBF(QStringLiteral("CUENTAS"), QString(), QStringLiteral("CUENTASN"),
                         QStringLiteral("EXCLUSIVE"), work);
  if (t == nullptr) {
    *error = QStringLiteral("No se puede abrir el fichero de cuentas nuevo\n") + ws.last_error();
    return false;
  }
  bool ok = true;
  for (t->GoTop(); ok && !t->eof(); t->Skip()) {
    for (const char* field : {"DEBE", "HABER", "SALDO"}) ok = ok && t->SetNumber(QLatin1String(field), Amount());
  }
  ok = ok && t->Commit();
  if (!ok) *error = QStringLiteral("No se han podido poner a cero las cuentas nuevas\n") + t->last_error();
  ws.CLOSETABLES();
  return ok;
}

// One field's value of a registry record, to write it into another.
using FieldValue = std::variant<QString, Amount, QDate, bool>;

std::vector<std::pair<QString, FieldValue>> RecordValues(const Table& t) {
  std::vector<std::pair<QString, FieldValue>> values;
  for (const storage::FieldInfo& f : t.cursor().table().fields()) {
    const QString name = QString::fromStdString(f.name);
    switch (f.type) {
      case 'N': case 'F': values.emplace_back(name, t.Number(name)); break;
      case 'D': values.emplace_back(name, t.Date(name)); break;
      case 'L': values.emplace_back(name, t.Logical(name)); break;
      case 'C': values.emplace_back(name, t.Text(name)); break;
      default: break;
    }
  }
  return values;
}

bool WriteValue(Table& t, const QString& name, const FieldValue& v) {
  if (auto* s = std::get_if<QString>(&v)) return t.SetText(name, *s);
  if (auto* n = std::get_if<Amount>(&v)) return t.SetNumber(name, *n);
  if (auto* d = std::get_if<QDate>(&v)) return t.SetDate(name, *d);
  return t.SetLogical(name, std::get<bool>(v));
}

}  // namespace

int NewCompanyYearNumber(const QStringList& folder_names, const std::vector<int>& registry_numbers) {
  int highest = 1;
  for (const QString& name : folder_names) {
    if (name.size() < 8 || !name.startsWith(QLatin1String("TOLMO"), Qt::CaseInsensitive)) continue;
    bool digits = true;
    for (int i = 5; i < 8; ++i) digits = digits && name[i].isDigit();
    if (digits) highest = std::max(highest, name.mid(5, 3).toInt());
  }
  for (int n : registry_numbers) highest = std::max(highest, n);
  return highest + 1;
}

QString NewYearWorkFolderName(const QString& folder_name) {
  // Not "TOLMO..." at its start: a work folder left by a crash never counts
  // as a company folder, and its name tells what it was.
  return QStringLiteral(".apertura-") + folder_name;
}

std::optional<NewYearPlan> PlanNewYear(const Session& session, Workspace& workspace, QString* refusal) {
  const QString opened = QStringLiteral("El siguiente ejercicio esta aperturado");
  if (session.EJERCERRADO == 1) {
    *refusal = opened;
    return std::nullopt;
  }
  const QString program = session.RUTAPROGRAMA;
  Table* t = OpenRegistry(workspace, program);
  if (t == nullptr) {
    *refusal = QStringLiteral("No se puede abrir el fichero de empresas");
    return std::nullopt;
  }
  std::vector<int> numbers;
  bool own = false;
  int own_next = 0;
  for (t->GoTop(); !t->eof(); t->Skip()) {
    const int n = static_cast<int>(t->Integer(QStringLiteral("NEMP")));
    numbers.push_back(n);
    if (n == session.NUMEMP) {
      own = true;
      own_next = static_cast<int>(t->Integer(QStringLiteral("NEMPSIG")));
    }
  }
  workspace.CLOSETABLES();
  if (!own) {
    *refusal = QStringLiteral("La empresa %1 no esta en el fichero de empresas").arg(session.NUMEMP);
    return std::nullopt;
  }
  // The session's flag is only read at selection: the registry tells whether
  // this year has got its successor since.
  if (own_next != 0) {
    *refusal = opened;
    return std::nullopt;
  }
  const QStringList folders = QDir(program).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  NewYearPlan plan;
  plan.old_number = session.NUMEMP;
  plan.number = NewCompanyYearNumber(folders, numbers);
  if (plan.number > kLastCompanyNumber) {
    *refusal = QStringLiteral("No quedan numeros de empresa libres (1 a 999)");
    return std::nullopt;
  }
  plan.year = session.EJERANY + 1;
  plan.company = session.NOMEMPRESC.trimmed() + QLatin1Char(' ') + QStringLiteral("%1").arg(plan.year, 4, 10, QLatin1Char('0'));
  plan.folder_name = QStringLiteral("TOLMO") + Three(plan.number);
  plan.folder = QDir::toNativeSeparators(QDir(program).filePath(plan.folder_name));
  return plan;
}

NewYearResult OpenNewYear(const Session& session, Workspace& workspace, const NewYearPlan& plan,
                          const NewYearProgress& progress) {
  ActiveFunction active("EMPAPE");
  NewYearResult result;
  const QString program = session.RUTAPROGRAMA;
  const QString old_folder = session.RUTAEMPRESA;
  const QString work = QDir(program).filePath(NewYearWorkFolderName(plan.folder_name));
  const QString folder = QDir(program).filePath(plan.folder_name);
  auto step = [&](NewYearStep s, int percent) {
    if (progress) progress(s, percent);
  };
  auto fail = [&](const QString& what) {
    workspace.CLOSETABLES();
    QDir(work).removeRecursively();
    result.message = what + QStringLiteral("\nNo se ha aperturado el nuevo ejercicio");
    return result;
  };
  workspace.CLOSETABLES();

  // 1. The work folder (what a crashed opening left of it goes first).
  step(NewYearStep::kFolders, 20);
  for (const QString& e : QDir(program).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (e.compare(plan.folder_name, Qt::CaseInsensitive) == 0)
      return fail(QStringLiteral("Ya existe la carpeta ") + QDir::toNativeSeparators(QDir(program).filePath(e)));
  QDir(work).removeRecursively();
  if (!QDir().mkpath(work)) return fail(QStringLiteral("No se ha podido crear la carpeta ") + QDir::toNativeSeparators(work));
  step(NewYearStep::kFolders, 100);

  RegenerationContext context;
  context.workspace = &workspace;
  // The old table of a regeneration stays as FIN.DBF beside it, in the work
  // folder: the program folder is not touched.
  context.program_folder = work;
  context.company_folder = work;
  QString stopped;
  context.stop_message = [&stopped](const QString& text) {
    if (stopped.isEmpty()) stopped = text;
  };
  auto regenerate = [&](const QString& table) {
    if (W_REGFICCONTA(table, context)) return true;
    if (stopped.isEmpty()) stopped = QStringLiteral("No se ha podido crear el fichero ") + table;
    return false;
  };

  // 2. The empty tables.
  step(NewYearStep::kTables, 20);
  for (const QString& table : CompanyTables()) {
    if (table == QLatin1String("CUENTAS") || table == QLatin1String("TOPCOD")) continue;
    if (!regenerate(table)) return fail(stopped);
  }
  step(NewYearStep::kTables, 100);

  // 3. and 4. The chart, its figures at 0, and the codes.
  QString error;
  step(NewYearStep::kAccounts, 20);
  if (!CopyOldTable(workspace, old_folder, work, QStringLiteral("CUENTAS"), &error)) return fail(error);
  if (!regenerate(QStringLiteral("CUENTAS"))) return fail(stopped);
  if (!ClearFigures(workspace, work, &error)) return fail(error);
  step(NewYearStep::kAccounts, 100);
  step(NewYearStep::kCodes, 20);
  if (!CopyOldTable(workspace, old_folder, work, QStringLiteral("TOPCOD"), &error)) return fail(error);
  if (!regenerate(QStringLiteral("TOPCOD"))) return fail(stopped);
  step(NewYearStep::kCodes, 100);

  // 5. Every table there with its index, the settings files, then the folder
  // under its own name.
  step(NewYearStep::kRebuild, 20);
  for (const QString& table : CompanyTables()) {
    if (FindTableLayout(table) == nullptr) continue;
    if (FoundFile(work, table + QStringLiteral(".DBF")).isEmpty() ||
        FoundFile(work, table + QStringLiteral(".CDX")).isEmpty())
      return fail(QStringLiteral("No se ha podido crear el fichero ") + table);
  }
  for (const char* leftover : {"FIN.DBF", "FIN.CDX"}) {
    const QString f = FoundFile(work, QLatin1String(leftover));
    if (!f.isEmpty()) QFile::remove(f);
  }
  for (const QFileInfo& f : QDir(old_folder).entryInfoList(QDir::Files)) {
    const QString suffix = f.fileName().toUpper();
    if (!suffix.endsWith(QLatin1String(".INI")) && !suffix.endsWith(QLatin1String(".MEM"))) continue;
    if (!QFile::copy(f.filePath(), QDir(work).filePath(f.fileName())))
      return fail(QStringLiteral("No se ha podido copiar el fichero ") + QDir::toNativeSeparators(f.filePath()));
  }
  SyncFiles(work);
  if (!RenameOver(work, folder))
    return fail(QStringLiteral("No se ha podido crear la carpeta ") + QDir::toNativeSeparators(folder));
  SyncFolder(program);
  // From here a failure must take the folder away again.
  QString left_behind;  // what could not be taken back, for the message
  auto withdraw = [&](const QString& what) {
    workspace.CLOSETABLES();
    // Under the work name first, so that no half-removed folder ever looks
    // like a company's.
    if (RenameOver(folder, work)) {
      QDir(work).removeRecursively();
    } else {
      QDir(folder).removeRecursively();
    }
    result.message = what + QStringLiteral("\nNo se ha aperturado el nuevo ejercicio") + left_behind;
    return result;
  };

  // 6. The registry: the new record, then the old one's link to it.
  Table* t = OpenRegistry(workspace, program);
  if (t == nullptr) return withdraw(QStringLiteral("No se puede abrir el fichero de empresas"));
  if (t->Seek(int64_t{plan.number}))
    return withdraw(QStringLiteral("El numero de empresa %1 ya esta en el fichero de empresas").arg(plan.number));
  if (!t->Seek(int64_t{plan.old_number}))
    return withdraw(QStringLiteral("La empresa %1 no esta en el fichero de empresas").arg(plan.old_number));
  if (t->Integer(QStringLiteral("NEMPSIG")) != 0) return withdraw(QStringLiteral("El siguiente ejercicio esta aperturado"));
  const uint32_t old_record = t->recno();
  const auto values = RecordValues(*t);
  if (!t->Append()) return withdraw(QStringLiteral("No se ha podido grabar en el fichero de empresas\n") + t->last_error());
  const uint32_t new_record = t->recno();
  bool ok = true;
  for (const auto& [name, value] : values) ok = WriteValue(*t, name, value) && ok;
  ok = t->SetNumber(QStringLiteral("NEMP"), plan.number) && t->SetNumber(QStringLiteral("EJERCICIO"), plan.year) &&
       t->SetNumber(QStringLiteral("NEMPANT"), plan.old_number) && t->SetNumber(QStringLiteral("NEMPSIG"), 0) &&
       t->SetText(QStringLiteral("RUTA"), plan.folder_name) && t->SetText(QStringLiteral("RUTACONTA"), QString()) &&
       t->SetNumber(QStringLiteral("CIERREJER"), 0) && ok;
  ok = t->Commit() && ok;
  t->Unlock();
  // Takes back the new year's record; a record that cannot be taken back is
  // named in the message, for the user to remove it by hand.
  auto drop_new = [&] {
    t->GoTo(new_record);
    bool dropped = false;
    if (t->LockRecord()) {
      dropped = t->Delete() && t->Commit();
      t->Unlock();
    }
    if (!dropped)
      left_behind = QStringLiteral("\nNo se ha podido retirar el registro %1 del fichero de empresas").arg(new_record);
  };
  if (!ok) {
    const QString why = t->last_error();
    drop_new();
    return withdraw(QStringLiteral("No se ha podido grabar en el fichero de empresas\n") + why);
  }
  t->GoTo(old_record);
  if (!t->LockRecord()) {
    drop_new();
    return withdraw(QStringLiteral("El registro de la empresa %1 esta siendo utilizado por otro usuario\n"
                                   "Por favor, intentelo mas tarde")
                        .arg(plan.old_number));
  }
  // Another copy may have opened the year meanwhile.
  if (t->Integer(QStringLiteral("NEMPSIG")) != 0) {
    t->Unlock();
    drop_new();
    return withdraw(QStringLiteral("El siguiente ejercicio esta aperturado"));
  }
  ok = t->SetNumber(QStringLiteral("NEMPSIG"), plan.number) && t->SetNumber(QStringLiteral("CIERREJER"), 1) &&
       t->Commit();
  t->Unlock();
  if (!ok) {
    drop_new();
    return withdraw(QStringLiteral("No se ha podido grabar en el fichero de empresas\n") + t->last_error());
  }
  workspace.CLOSETABLES();
  step(NewYearStep::kRebuild, 100);
  result.ok = true;
  return result;
}

}  // namespace tolmo::core
