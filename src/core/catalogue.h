// The table catalogue: the one place that knows the layout of every table the
// program creates or reads, and which folder each of its own tables lives in.
//
// The layouts are constant data; everything here may be used from any thread.
// Creating a table touches the file system and is meant for the user-interface
// thread like every other table operation.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "storage/dbf.h"

namespace tolmo::core {

// One field of a layout, as the catalogue declares it. Dates are declared with
// width 10; the table file stores them in 8 characters.
struct CatalogueField {
  std::string_view name;
  char type;  // C, N, D or L
  int width;
  int decimals;
};

// Where a table lives.
enum class TableFolder {
  kProgram,       // the program folder (RUTAPROGRAMA): EMPRESA, PGC
  kCompany,       // every company-year folder (RUTAEMPRESA)
  kOtherProgram,  // the sister programs' folders: read here, never created by this program
};

// A layout of the catalogue. `name` is the layout's own name; other names may
// share it (EMP and EMPCON use EMPRESA's, FACTURAS uses FAC92's, CODIGOS uses
// TOPCOD's).
struct TableLayout {
  std::string_view name;
  std::span<const CatalogueField> fields;

  // Bytes of one record in the file: the deletion mark plus every field, with
  // dates counted at their stored width of 8.
  int record_length() const;
};

// "cuentas.dbf " -> "CUENTAS": blanks around removed, upper case, a final
// ".DBF" removed.
QString NormaliseTableName(const QString& table);

// The layout of a table name (normalised as above), or null when the
// catalogue has no such table.
const TableLayout* FindTableLayout(const QString& table);

// Folder of a table name, or nullopt when the catalogue does not know it.
std::optional<TableFolder> FolderOfTable(const QString& table);

// Every name the catalogue can create, its own tables first.
const QStringList& CatalogueTableNames();
// The tables of the program folder: EMPRESA, PGC.
const QStringList& ProgramTables();
// The full set of tables every company folder holds, in the catalogue's order:
// CUENTAS, APUNTES, CIERRE, FAC92, COBROS, FACREB, PAGOS, FACVTO, TOPCOD,
// REMESA, REMLIN.
const QStringList& CompanyTables();

// The field list the storage engine creates a table from.
std::vector<storage::FieldSpec> FieldSpecs(const TableLayout& layout);

enum class CreateOutcome {
  kCreated,        // the empty table was written
  kAlreadyExists,  // a file of that name (in any case) exists; it was not touched
  kUnknownTable,   // the catalogue has no layout for the name; nothing was written
  kFailed,         // the file could not be written (folder missing, no rights ...)
};

// What CREAR did. The caller must look at it: a table that could not be made
// ends the operation that needed it, with `message` shown to the user.
struct [[nodiscard]] CreateResult {
  CreateOutcome outcome = CreateOutcome::kFailed;
  // The table file, with native separators: the one created, the one found
  // or the one that could not be created.
  QString path;
  // For the user, in Spanish and naming the file; empty on success.
  QString message;
  // The storage engine's own account of a failure, for diagnostics.
  QString detail;

  bool ok() const {
    return outcome == CreateOutcome::kCreated || outcome == CreateOutcome::kAlreadyExists;
  }
};

// Creates the empty table `table` (normalised as above) in `folder` as
// "NAME.DBF" with the catalogue's fields in their fixed order. An existing
// file of that name, whatever the case of its letters and whatever its
// layout, is left as it is. An empty `folder` means the current folder.
CreateResult CREAR(const QString& table, const QString& folder);

}  // namespace tolmo::core
