#include "core/regeneration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/catalogue.h"
#include "core/index_definitions.h"
#include "storage/cdx.h"
#include "storage/cursor.h"

namespace tolmo::core {

using storage::OpenMode;
using storage::Status;

namespace {

BalanceRebuild& Hook() {
  static BalanceRebuild hook;
  return hook;
}

QString Join(const QString& folder, const QString& name) {
  return QDir(folder).filePath(name);
}

// The file as it is on disk, whatever the case of its name; `name` itself when absent.
QString Existing(const QString& folder, const QString& name) {
  auto found = storage::DbfTable::FindFile(Join(folder, name).toStdString());
  return found ? QString::fromStdString(*found) : Join(folder, name);
}

bool Exists(const QString& folder, const QString& name) {
  return storage::DbfTable::FindFile(Join(folder, name).toStdString()).has_value();
}

void Stop(const RegenerationContext& c, const QString& text) {
  if (c.stop_message) c.stop_message(text);
}

// Builds every tag of `table`'s bag, moving its progress row.
bool BuildTags(const QString& table, const QString& folder, const RegenerationContext& c) {
  const IndexDefinition* def = FindIndexDefinition(table);
  if (!def) return true;
  const QString dbf = Existing(folder, table + ".DBF");
  QFile::remove(Existing(folder, table + ".CDX"));
  std::unique_ptr<storage::Cursor> cursor;
  Status s = storage::Cursor::Open(dbf.toStdString(), OpenMode::kExclusive, &cursor);
  if (!s.ok()) {
    Stop(c, QStringLiteral("Error en la apertura del fichero: \n") + QDir::toNativeSeparators(dbf) +
                QStringLiteral("\nEl fichero esta siendo usado por otro usuario."));
    return false;
  }
  std::vector<storage::TagDefinition> tags;
  for (int n = 1; n <= def->tag_count(); ++n)
    tags.push_back({std::string(def->tag_name(n)), std::string(def->key(n))});
  auto step = RegenerationStepOf(table);
  storage::BuildProgress progress;
  if (c.progress && step) {
    const int row = step->row->number;
    const int steps = step->row->steps();
    const int first = step->first_step;
    int last_percent = -1;
    progress = [&c, row, steps, first, &last_percent](int k, int, uint32_t recno, uint32_t total) {
      int p = storage::ProgressPercent(recno, total, first + k - 1, steps);
      if (p != last_percent) {
        last_percent = p;
        c.progress(row, p);
      }
      return true;
    };
  }
  s = cursor->CreateIndex(Join(folder, table + ".CDX").toStdString(), tags, progress);
  Status closed = cursor->Close();
  if (!s.ok() || !closed.ok()) {
    Stop(c, QStringLiteral("No se ha podido crear el indice de ") + QDir::toNativeSeparators(dbf) +
                QStringLiteral(":\n") + QString::fromStdString((s.ok() ? closed : s).message()));
    return false;
  }
  return true;
}

bool RegenerateOne(const QString& table, const RegenerationContext& c) {
  c.workspace->CLOSETABLES();
  const bool program_table = FolderOfTable(table) == TableFolder::kProgram;
  const QString folder = program_table ? c.program_folder : c.company_folder;
  const QString dbf_name = table + ".DBF";

  if (!Exists(folder, dbf_name)) {
    CreateResult r = CREAR(table, folder);
    if (!r.ok()) {
      Stop(c, r.message);
      return false;
    }
    return BuildTags(table, folder, c);
  }

  const QString dbf = Existing(folder, dbf_name);
  // Another copy of the program may be using the table: then it is neither
  // moved nor rebuilt, and stays as it is with its index.
  std::unique_ptr<storage::DbfTable> guard;
  Status s = storage::DbfTable::Open(dbf.toStdString(), OpenMode::kExclusive, &guard);
  if (!s.ok()) {
    Stop(c, QStringLiteral("Error en la apertura del fichero: \n") + QDir::toNativeSeparators(dbf) +
                (s.kind() == storage::ErrorKind::kSharingViolation
                     ? QStringLiteral("\nEl fichero esta siendo usado por otro usuario.")
                     : QStringLiteral("\n") + QString::fromStdString(s.message())));
    return false;
  }
  const QString fin = Join(c.program_folder, "FIN.DBF");
  QFile::remove(Existing(c.program_folder, "FIN.DBF"));
  if (!QFile::rename(dbf, fin)) {
    // The records stay where they are; the table is only reindexed.
    guard.reset();
    Stop(c, QStringLiteral("Error en la apertura del fichero: \n") + QDir::toNativeSeparators(dbf));
    return BuildTags(table, folder, c);
  }
  guard.reset();
  CreateResult r = CREAR(table, folder);
  std::unique_ptr<storage::DbfTable> fresh;
  if (r.ok()) s = storage::DbfTable::Open(Join(folder, dbf_name).toStdString(), OpenMode::kExclusive, &fresh);
  if (r.ok() && s.ok()) s = storage::AppendFrom(*fresh, fin.toStdString());
  if (fresh) {
    Status closed = fresh->Close();
    if (s.ok()) s = closed;
  }
  if (!r.ok() || !s.ok()) {
    // Put the old table back: nothing is lost.
    fresh.reset();
    QFile::remove(Join(folder, dbf_name));
    QFile::rename(fin, dbf);
    Stop(c, !r.ok() ? r.message
                    : QStringLiteral("No se han podido copiar los registros de ") +
                          QDir::toNativeSeparators(dbf) + QStringLiteral(":\n") +
                          QString::fromStdString(s.message()));
    return false;
  }
  return BuildTags(table, folder, c);
}

}  // namespace

void SetBalanceRebuildHook(BalanceRebuild hook) { Hook() = std::move(hook); }

int PORCENT(uint32_t recno, uint32_t step, uint32_t steps, uint32_t total) {
  return storage::ProgressPercent(recno, total, static_cast<int>(step), static_cast<int>(steps));
}

bool W_REGFICCONTA(const QString& request, const RegenerationContext& c) {
  for (const QString& table : TablesToRegenerate(request)) {
    if (!RegenerateOne(table, c)) {
      c.workspace->CLOSETABLES();
      return false;
    }
    if (table == QLatin1String("CUENTAS") && Hook() && Exists(c.company_folder, "APUNTES.DBF") &&
        Exists(c.company_folder, "APUNTES.CDX") && Exists(c.company_folder, "CIERRE.DBF") &&
        Exists(c.company_folder, "CIERRE.CDX")) {
      Hook()(c.company_folder);
    }
  }
  c.workspace->CLOSETABLES();
  return true;
}

}  // namespace tolmo::core
