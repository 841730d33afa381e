#include "journal/journal_screenshots_window.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "journal/br_tolmoasi_window.h"
#include "journal/posting.h"
#include "journal/winasidat1_window.h"
#include "journal/winbrasi1_window.h"
#include "reports/screenshots.h"

namespace tolmo::journal {
namespace {

void Save(QWidget& window, const QString& folder, const QString& name, QStringList* written) {
  const QString path = QDir(folder).filePath(name);
  if (reports::SaveWidgetPng(window, path)) written->append(path);
}

}  // namespace

QStringList SaveJournalScreenshots(core::Session& session, core::Workspace& workspace, const QString& folder) {
  QStringList written;
  int64_t last = 0;
  if (core::Table* journal = workspace.ABRIRDBF(QStringLiteral("APUNTES"), QString(), QString(),
                                                QStringLiteral("shared"), session.RUTAEMPRESA, 1))
    last = LastEntryNumber(*journal).value_or(0);
  {
    WinAsiDat1 editor(session, workspace);
    if (last != 0) {
      auto* number = editor.findChild<QLineEdit*>(QStringLiteral("T_Asiento"));
      number->setText(QString::number(last));
      editor.LoadTyped();
    }
    Save(editor, folder, QStringLiteral("WinAsiDat1.png"), &written);
    editor.Modify();
    Save(editor, folder, QStringLiteral("WinAsiDat1_edicion.png"), &written);
  }
  {
    WinBRasi1 browse(session.RUTAEMPRESA, QStringLiteral("APUNTES"), last);
    Save(browse, folder, QStringLiteral("WinBRasi1.png"), &written);
  }
  if (last != 0) {
    ViewerEntry entry = ReadViewerEntry(session.RUTAEMPRESA, last, QString::number(session.NUMEMP));
    if (!entry.empty()) {
      EntryViewer viewer(std::move(entry));
      Save(viewer, folder, QStringLiteral("BR_TOLMOASI.png"), &written);
    }
  }
  return written;
}

}  // namespace tolmo::journal
