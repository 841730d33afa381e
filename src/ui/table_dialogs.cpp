#include "ui/table_dialogs.h"

#include "ui/dialogs.h"
#include "ui/engine_messages.h"

namespace tolmo::ui {

void InstallRetryQuestion(core::Workspace& workspace) {
  workspace.SetRetryQuestion([](const QString& title, const QString& text) {
    return Dialogs().Question(SpanishEngineMessage(text), title);
  });
}

}  // namespace tolmo::ui
