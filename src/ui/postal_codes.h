// Towns and provinces of Spanish postal codes: the postal-code table CODPOS
// (of this installation or of the sister warehouse program) and the names
// built into the program.
//
// The functions take the table as an argument: the caller opens it (program
// folder first, then PostalCodeFolders' second folder) and passes null when
// neither folder holds it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace tolmo::ui {

// The postal-code table CODPOS: fields CODPOS (5 characters) and NOMPOS,
// indexed on CODPOS. Rows of a five-digit code with its town, and rows of a
// two-digit province code followed by three blanks with the province.
class PostalCodeTable {
 public:
  virtual ~PostalCodeTable() = default;
  // NOMPOS of the row whose CODPOS is `code` (five characters, blank-filled);
  // nullopt when there is none. Leaves the caller's selected table and the
  // table's current record as they were.
  virtual std::optional<QString> Find(const QString& code) = 0;
  // Appends a row with both fields written under its record lock; false, and
  // no row at all, when it could not be written.
  virtual bool Append(const QString& code, const QString& name) = 0;
};

// The folders that may hold the table, in the order to try them: the program
// folder, then "DOLVANE" beside it.
QStringList PostalCodeFolders(const QString& program_folder);

// The built-in province name of codes 1-52; five blanks for any other code.
QString BuiltInProvince(int province);
// The built-in town of a few codes ("46100" Burjassot ...); empty otherwise.
QString BuiltInTown(const QString& code);

// The town of a five-digit code (leading blanks ignored): the table's row,
// else the built-in town, else an empty text. nullopt when there is no table
// (the caller then leaves the town alone).
std::optional<QString> CP_POB(const QString& code, PostalCodeTable* table);

// The province of a postal code or province code given as text ("08001" and
// "8" both give Barcelona's), or as a number: a number above 999 stands for
// a postal code and its first two digits (written five wide) are the
// province. The table's province row, else the built-in name.
QString CP_PROV(const QString& code, PostalCodeTable* table);
QString CP_PROV(int code, PostalCodeTable* table);

// Adds to the table, when missing, the row of the code with the town and the
// row of its first two characters with the province. Nothing without a table
// or a code; a blank town or province adds no row.
void CP_GRABAR(const QString& code, const QString& town, const QString& province,
               PostalCodeTable* table);

// When the code box of `window` holds five characters (leading blanks
// ignored), fills the town box (only when there is a table) and the province
// box. false when the code is not five characters or a box is missing.
bool CODPOSTAL(QWidget* window, PostalCodeTable* table,
               const QString& code_box = QStringLiteral("T_Codpos"),
               const QString& town_box = QStringLiteral("T_Poblacion"),
               const QString& province_box = QStringLiteral("T_Provincia"));
bool CODPOSTAL(const QString& window, PostalCodeTable* table,
               const QString& code_box = QStringLiteral("T_Codpos"),
               const QString& town_box = QStringLiteral("T_Poblacion"),
               const QString& province_box = QStringLiteral("T_Provincia"));

}  // namespace tolmo::ui
