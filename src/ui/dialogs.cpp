#include "ui/dialogs.h"

#include "ui/qt_dialogs.h"

namespace tolmo::ui {
namespace {

DialogService* g_installed = nullptr;

}  // namespace

DialogService& Dialogs() {
  if (g_installed != nullptr) return *g_installed;
  // Never destroyed: its wait window may outlive QApplication at exit, and
  // deleting a widget then is not allowed.
  static QtDialogService* const qt_service = new QtDialogService;
  return *qt_service;
}

void InstallDialogs(DialogService* service) { g_installed = service; }

ScopedDialogs::ScopedDialogs(DialogService& service) : previous_(g_installed) {
  InstallDialogs(&service);
}

ScopedDialogs::~ScopedDialogs() { InstallDialogs(previous_); }

void PONERESPERA(const QString& text) { Dialogs().ShowWait(text.trimmed()); }

void QUITARESPERA() { Dialogs().HideWait(); }

int BOX3BOTONES(const QString& title, const QStringList& lines, const QString& caption1,
                const QString& caption2, const QString& caption3) {
  return Dialogs().ThreeButtons(title, lines.mid(0, Box3Botones::kMaxLines), caption1, caption2,
                                caption3);
}

}  // namespace tolmo::ui
