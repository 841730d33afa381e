// A dialog service for tests: the test queues the dialogs it expects, in
// order, with the answer each one gives; every call is checked against the
// next expectation. An unexpected call, a call that does not match, or an
// expectation left over at the end is a failure.
//
// The library knows nothing of the test framework: failures are collected
// (ok(), failures()) and, when a handler is set, also passed to it as they
// happen, so a GoogleTest test can write
//
//   ScriptedDialogs dialogs;
//   dialogs.OnFailure([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
//   ScopedDialogs installed(dialogs);
//   dialogs.ExpectQuestion(TextMatch::Containing("DNI erroneo"), true).Title("error");
//
// and leftover expectations are reported through the handler when `dialogs`
// goes out of scope. The wait window is not scripted: its texts are recorded
// for the test to look at.
#pragma once

#include <QRegularExpression>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/dialogs.h"

namespace tolmo::ui {

enum class DialogKind {
  kMessage,
  kQuestion,
  kThreeButtons,
  kInputText,
  kChooseItem,
  kOpenFile,
  kSaveFile,
  kFolder,
};

// What one dialog call showed.
struct DialogCall {
  DialogKind kind = DialogKind::kMessage;
  MessageKind message_kind = MessageKind::kInfo;  // messages only
  QString title;
  // The text the dialog shows: the message or question; the three-button
  // box's lines joined by "\n"; the input prompt; the list's label; the
  // starting folder of a file or folder chooser.
  QString text;
  QStringList items;  // the three captions; the list's items
  QString initial;    // the input's initial text
  int initial_index = 0;
  QString filter;  // file choosers
  bool default_yes = true;

  QString Describe() const;
};

// How an expected text is compared: exactly (the default for a plain
// string), as a substring, or by a regular expression searched anywhere in
// the text (anchor it with ^...$ to match the whole).
class TextMatch {
 public:
  TextMatch(const QString& exact) : mode_(Mode::kExact), text_(exact) {}  // NOLINT
  TextMatch(const char* exact) : TextMatch(QString::fromUtf8(exact)) {}   // NOLINT
  static TextMatch Exactly(const QString& text) { return TextMatch(text); }
  static TextMatch Containing(const QString& part);
  static TextMatch Matching(const QString& pattern);
  static TextMatch Anything();

  bool Matches(const QString& text) const;
  QString Describe() const;

 private:
  enum class Mode { kExact, kContains, kRegex, kAny };
  TextMatch(Mode mode, const QString& text) : mode_(mode), text_(text) {}

  Mode mode_;
  QString text_;
};

// One expected dialog with its answer. Returned by the Expect... calls to
// add conditions: dialogs.ExpectMessage(...).Title("error").
class Expectation {
 public:
  Expectation& Title(const TextMatch& title);
  // Any further condition on the call; `what` describes it in failures.
  Expectation& Where(std::function<bool(const DialogCall&)> condition, const QString& what);

  // Whether `call` is this expectation; otherwise why not.
  std::optional<QString> Mismatch(const DialogCall& call) const;
  QString Describe() const;

 private:
  friend class ScriptedDialogs;

  DialogKind kind_ = DialogKind::kMessage;
  std::optional<MessageKind> message_kind_;
  TextMatch text_ = TextMatch::Anything();
  std::optional<TextMatch> title_;
  std::vector<std::pair<std::function<bool(const DialogCall&)>, QString>> conditions_;

  bool yes_ = false;
  int button_ = 0;
  std::optional<QString> input_;
  std::optional<int> choice_;
  QString path_;
};

class ScriptedDialogs : public DialogService {
 public:
  ScriptedDialogs() = default;
  // Reports leftover expectations through the failure handler, when set.
  ~ScriptedDialogs() override;
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  // Called with each failure as it happens (besides collecting it).
  void OnFailure(std::function<void(const QString&)> handler) { on_failure_ = std::move(handler); }

  Expectation& ExpectMessage(MessageKind kind, const TextMatch& text);
  Expectation& ExpectQuestion(const TextMatch& text, bool answer_yes);
  // `lines` is matched against the box's lines joined by "\n"; `button` is
  // the answer: 1, 2, 3, or 0 for closing the box.
  Expectation& ExpectThreeButtons(const TextMatch& lines, int button);
  // nullopt answers "Cancelar".
  Expectation& ExpectInput(const TextMatch& prompt, std::optional<QString> answer);
  Expectation& ExpectChoice(const TextMatch& label, std::optional<int> answer_index);
  // File and folder choosers are matched by their title; an empty answer
  // cancels.
  Expectation& ExpectOpenFile(const TextMatch& title, const QString& answer);
  Expectation& ExpectSaveFile(const TextMatch& title, const QString& answer);
  Expectation& ExpectFolder(const TextMatch& title, const QString& answer);

  // No failure so far and nothing left over.
  bool ok() const { return failures().isEmpty(); }
  // Every failure so far, then one line per expectation still waiting.
  QStringList failures() const;
  int pending() const { return static_cast<int>(expected_.size()); }
  // Reports the leftovers as failures now (through the handler too) and
  // forgets them.
  void VerifyAndClear();

  // Every dialog shown, in order, expected or not.
  const std::vector<DialogCall>& calls() const { return calls_; }

  // The wait window: whether it is open, its text, and every text shown.
  bool waiting() const { return waiting_; }
  const QString& wait_text() const { return wait_text_; }
  const QStringList& wait_texts() const { return wait_texts_; }

  void Message(MessageKind kind, const QString& text, const QString& title) override;
  bool Question(const QString& text, const QString& title, bool default_yes) override;
  int ThreeButtons(const QString& title, const QStringList& lines, const QString& caption1,
                   const QString& caption2, const QString& caption3) override;
  std::optional<QString> InputText(const QString& title, const QString& prompt,
                                   const QString& initial) override;
  std::optional<int> ChooseItem(const QString& title, const QString& label,
                                const QStringList& items, int initial_index) override;
  QString OpenFileName(const QString& title, const QString& folder, const QString& filter) override;
  QString SaveFileName(const QString& title, const QString& folder, const QString& filter) override;
  QString FolderName(const QString& title, const QString& folder) override;
  void ShowWait(const QString& text) override;
  void HideWait() override;

 private:
  Expectation& Add(DialogKind kind, const TextMatch& text);
  // Checks `call` against the next expectation and takes it off the queue;
  // the expectation when it is of the call's kind (its answer is then used,
  // even after a text mismatch, so one wrong text gives one failure), else
  // nullopt (the caller gives the answer that changes nothing).
  std::optional<Expectation> Take(const DialogCall& call);
  void Fail(const QString& message);

  std::deque<Expectation> expected_;
  std::vector<DialogCall> calls_;
  QStringList failures_;
  std::function<void(const QString&)> on_failure_;
  bool waiting_ = false;
  QString wait_text_;
  QStringList wait_texts_;
};

}  // namespace tolmo::ui
