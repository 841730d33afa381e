// Spanish for the storage engine's messages. The engine writes its failures
// in English for technicians ("The table /d/EMPRESA.DBF is damaged: unknown
// version byte 122"); a window or the command line that shows one to a user
// passes it through SpanishEngineMessage first. File names and numbers are
// kept as they are; a text that matches no known form comes back unchanged.
//
// Plain text functions (no widgets); safe from any thread.
#pragma once

#include <QString>

namespace tolmo::ui {

QString SpanishEngineMessage(const QString& engine_text);

}  // namespace tolmo::ui
