// The form the two year-change processes share ("Aperturar ejercicio" and
// "Traspasar saldos al siguiente ejercicio"): a turquoise modal window with
// a few "caption: value" lines (the value in bold), a read-only note on light
// red, labelled progress bars, optionally a second read-only box for what the
// process has to list, and two buttons: the process's own and "Salir".
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <utility>
#include <vector>

class QProgressBar;
class QPushButton;
class QTextEdit;

namespace tolmo::ui {

struct YearProcessForm {
  QString object_name;  // the window's name
  QString title;
  std::vector<std::pair<QString, QString>> headings;  // caption, bold value
  QStringList note;                                    // lines of the light red box
  QStringList bars;                                    // captions of the progress bars
  QString list_name;                                   // the second box's name; empty for none
  QString run_name, run_caption;                       // the process's button
};

class YearProcessWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 350;

  explicit YearProcessWindow(const YearProcessForm& form, QWidget* parent = nullptr);

  // Bar `n` (1-based) to `percent`, letting the window draw it.
  void SetProgress(int n, int percent);
  // Both buttons off while the process runs (true); both back on (false).
  void SetRunning(bool running);
  // "Salir" back on once the process is over; its own button stays off.
  void EnableExit();
  QTextEdit* list() const { return list_; }
  QPushButton* run_button() const { return run_; }

 private:
  std::vector<QProgressBar*> bars_;
  QTextEdit* list_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* exit_ = nullptr;
};

}  // namespace tolmo::ui
