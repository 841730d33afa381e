#include "ui/codpos_table.h"

#include <QDir>

#include "core/selection_keeper.h"
#include "storage/dbf.h"

namespace tolmo::ui {
namespace {

const QString kTable = QStringLiteral("CODPOS");
const QString kAlias = QStringLiteral("CODPOS");

bool FileExists(const QString& folder, const QString& file) {
  return storage::DbfTable::FindFile(QDir(folder).filePath(file).toStdString()).has_value();
}

}  // namespace

CodposTable::CodposTable(core::Workspace& workspace, QString folder, bool indexed)
    : workspace_(workspace), folder_(std::move(folder)), indexed_(indexed) {}

std::unique_ptr<CodposTable> CodposTable::Open(core::Workspace& workspace, const QString& program_folder) {
  for (const QString& folder : PostalCodeFolders(QDir::fromNativeSeparators(program_folder))) {
    if (!FileExists(folder, kTable + QStringLiteral(".DBF"))) continue;
    // Without its index the table is still read, record by record.
    const bool indexed = FileExists(folder, kTable + QStringLiteral(".CDX"));
    return std::unique_ptr<CodposTable>(new CodposTable(workspace, folder, indexed));
  }
  return nullptr;
}

core::Table* CodposTable::Table() {
  if (core::Table* t = workspace_.Find(kAlias)) return t;
  return workspace_.ABRIRDBF(kTable, indexed_ ? kTable : QStringLiteral("SIN_INDICE"), kAlias,
                             QStringLiteral("shared"), folder_, indexed_ ? 1 : 0);
}

std::optional<QString> CodposTable::Find(const QString& code) {
  core::SelectionKeeper keep(workspace_, core::SelectionKeeper::Keep::kTableOnly);
  core::Table* t = Table();
  if (t == nullptr) return std::nullopt;
  const uint32_t recno = t->eof() ? 0 : t->recno();
  bool found = false;
  if (indexed_ && t->order() > 0) {
    // A shorter key also finds longer codes that begin with it: only the row
    // of exactly this code counts.
    found = t->Seek(code) && !t->eof() && t->Text(QStringLiteral("CODPOS")).trimmed() == code.trimmed();
  } else {
    found = t->Locate([&](const core::Table& r) {
      return r.Text(QStringLiteral("CODPOS")).trimmed() == code.trimmed();
    });
  }
  std::optional<QString> name;
  if (found) name = t->Text(QStringLiteral("NOMPOS"));
  t->GoTo(recno);
  return name;
}

bool CodposTable::Append(const QString& code, const QString& name) {
  core::SelectionKeeper keep(workspace_, core::SelectionKeeper::Keep::kTableOnly);
  core::Table* t = Table();
  if (t == nullptr) return false;
  // Texts the code page cannot hold are refused before a row is added.
  if (!core::FieldFromText(code) || !core::FieldFromText(name)) return false;
  if (!t->Append()) return false;
  const bool ok = t->SetText(QStringLiteral("CODPOS"), code) && t->SetText(QStringLiteral("NOMPOS"), name) &&
                  t->Commit();
  t->Unlock();
  return ok;
}

}  // namespace tolmo::ui
