// Helpers the file-writing output kinds and the exports share: Windows-1252
// text files, file names made from titles, and opening a written file with
// the program associated with it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tolmo::reports {

// The text in Windows-1252; a character it cannot hold becomes "?".
QByteArray ToCp1252(const QString& text);

// Writes the lines, each ended by CR LF, in Windows-1252, replacing the file.
bool WriteCrLfLines(const QString& path, const QStringList& lines);
// Writes the bytes, replacing the file.
bool WriteBytes(const QString& path, const QByteArray& bytes);

// A file name made from a document title: the characters a file name cannot
// hold on the systems the program runs on (\ / : * ? " < > | and control
// characters) become "-", and trailing blanks and points are dropped.
// `fallback` when nothing is left.
QString SafeFileName(const QString& title, const QString& fallback = QStringLiteral("Listado"));

// `folder`/`base`.`extension`, or `base (2)`, `base (3)` ... when a file of
// that name already exists.
QString UnusedFilePath(const QString& folder, const QString& base, const QString& extension);

// Opens the written file with its associated program. When there is none, the
// information message "No se ha localizado el programa asociado a la extension
// <EXT>", an empty line, "El fichero se ha guardado en:" and the file's path.
void OpenWrittenFile(const QString& path, const QString& extension);

// The stop message for a file that could not be written.
void TellNotWritten(const QString& path);

}  // namespace tolmo::reports
