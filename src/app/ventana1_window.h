// Ventana1, the main window: the main menu and the shortcut buttons of the
// command table, titled with the version text and the selected company. It
// lives for the whole session; every command opens its own window on top of
// it. Editing windows exist at most once: choosing their command again brings
// the open one forward.
//
// User-interface thread only.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "app/commands.h"
#include "ui/window_services.h"

class QAction;
class QMenu;
class QPushButton;

namespace tolmo::core {
struct Session;
class Workspace;
}

namespace tolmo::app {

class Ventana1 : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 738;
  static constexpr int kButtonWidth = 120;
  static constexpr int kButtonHeight = 40;

  // `workspace` is the program's: the one every command opens its tables in.
  Ventana1(core::Session& session, core::Workspace& workspace, QWidget* parent = nullptr);
  ~Ventana1() override;

  core::Session& session() { return session_; }
  core::Workspace& workspace() { return workspace_; }
  // What the windows opened from here may open in turn (the ledger, entry
  // duplication, address printing ...). The program fills it at start-up,
  // before any window is opened; every command hands it to its window.
  ui::WindowServices& services() { return services_; }

  // VERSION_PROGRAMA + " - " + NOMEMPRESA.
  static QString TitleFor(const core::Session& session);

  // Runs what the window's release runs besides closing the other windows:
  // the program sets CLOSETABLES here.
  void SetReleaseHandler(std::function<void()> handler) { on_release_ = std::move(handler); }

  // Replaces the handler of `function` (every menu item and button that calls
  // it), enabling them; a null handler disables them.
  void SetCommandHandler(const QString& function, CommandHandler handler);
  // Runs the command with that id ("CUEDAT", "ASILFECHA(LIBRO)") as its menu
  // item would; false when it is unknown or not available.
  bool RunCommand(const QString& id);

  // The menu item `caption` of the top-level menu `menu` (searching its
  // sub-menus too), or null.
  QAction* MenuAction(const QString& menu, const QString& caption) const;
  QMenu* Menu(const QString& title) const;
  QPushButton* ShortcutButtonNamed(const QString& name) const;

  // The editing window `name` when it is open: restored, shown, raised and
  // focused. Otherwise `build` makes it (as a window of its own over the main
  // window); it may return null to open nothing, as when the closed-year
  // question is answered no. The window is shown, deleted when closed, and
  // known by `name` until then.
  QWidget* OpenEditingWindow(const QString& name, const std::function<QWidget*(QWidget* parent)>& build);
  // The open editing window `name`, or null.
  QWidget* EditingWindow(const QString& name) const;

  // After company selection: the title follows the session, and every other
  // window is released so none keeps working on the previous company.
  void CompanySelected();

  // Closes every window but this one (their own release handlers run).
  void CloseOtherWindows();
  // Releases every window, this one last: the session ends.
  void ReleaseAllWindows();

 signals:
  // The window has been released (closed); the program ends.
  void released();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void BuildButtons();
  void RefreshCommandStates();
  CommandHandler HandlerFor(const MenuCommand& command) const;
  const MenuCommand* FindCommand(const QString& id) const;

  core::Session& session_;
  core::Workspace& workspace_;
  ui::WindowServices services_;
  std::function<void()> on_release_;
  bool released_ = false;
  QHash<QString, CommandHandler> overrides_;  // by function
  QHash<QString, QMenu*> menus_;
  std::vector<QMenu*> submenus_;
  std::vector<std::pair<QAction*, const MenuCommand*>> actions_;
  std::vector<std::pair<QPushButton*, const ShortcutButton*>> buttons_;
  QHash<QString, QPointer<QWidget>> editing_windows_;
};

}  // namespace tolmo::app
