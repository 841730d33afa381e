#include "ui/scripted_dialogs.h"

namespace tolmo::ui {
namespace {

QString KindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::kMessage: return QStringLiteral("message");
    case DialogKind::kQuestion: return QStringLiteral("question");
    case DialogKind::kThreeButtons: return QStringLiteral("three-button box");
    case DialogKind::kInputText: return QStringLiteral("input box");
    case DialogKind::kChooseItem: return QStringLiteral("list choice");
    case DialogKind::kOpenFile: return QStringLiteral("open-file chooser");
    case DialogKind::kSaveFile: return QStringLiteral("save-file chooser");
    case DialogKind::kFolder: return QStringLiteral("folder chooser");
  }
  return QStringLiteral("dialog");
}

QString MessageKindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::kStop: return QStringLiteral("stop");
    case MessageKind::kInfo: return QStringLiteral("information");
    case MessageKind::kExclamation: return QStringLiteral("exclamation");
  }
  return {};
}

QString Quoted(const QString& text) {
  QString shown = text;
  shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  return QLatin1Char('"') + shown + QLatin1Char('"');
}

bool IsFileChooser(DialogKind kind) {
  return kind == DialogKind::kOpenFile || kind == DialogKind::kSaveFile ||
         kind == DialogKind::kFolder;
}

}  // namespace

QString DialogCall::Describe() const {
  QString out = KindName(kind);
  if (kind == DialogKind::kMessage) out = MessageKindName(message_kind) + QLatin1Char(' ') + out;
  out += QLatin1Char(' ') + Quoted(text) + QStringLiteral(" titled ") + Quoted(title);
  if (!items.isEmpty()) out += QStringLiteral(" with ") + Quoted(items.join(QLatin1String(" | ")));
  return out;
}

TextMatch TextMatch::Containing(const QString& part) { return TextMatch(Mode::kContains, part); }

TextMatch TextMatch::Matching(const QString& pattern) { return TextMatch(Mode::kRegex, pattern); }

TextMatch TextMatch::Anything() { return TextMatch(Mode::kAny, QString()); }

bool TextMatch::Matches(const QString& text) const {
  switch (mode_) {
    case Mode::kExact: return text == text_;
    case Mode::kContains: return text.contains(text_);
    case Mode::kRegex: return QRegularExpression(text_).match(text).hasMatch();
    case Mode::kAny: return true;
  }
  return false;
}

QString TextMatch::Describe() const {
  switch (mode_) {
    case Mode::kExact: return Quoted(text_);
    case Mode::kContains: return QStringLiteral("containing ") + Quoted(text_);
    case Mode::kRegex: return QStringLiteral("matching /") + text_ + QLatin1Char('/');
    case Mode::kAny: return QStringLiteral("with any text");
  }
  return {};
}

Expectation& Expectation::Title(const TextMatch& title) {
  title_ = title;
  return *this;
}

Expectation& Expectation::Where(std::function<bool(const DialogCall&)> condition,
                                const QString& what) {
  conditions_.emplace_back(std::move(condition), what);
  return *this;
}

std::optional<QString> Expectation::Mismatch(const DialogCall& call) const {
  if (call.kind != kind_) return QStringLiteral("a different kind of dialog");
  if (message_kind_ && call.message_kind != *message_kind_) {
    return QStringLiteral("a %1 box").arg(MessageKindName(call.message_kind));
  }
  if (!IsFileChooser(kind_) && !text_.Matches(call.text)) return QStringLiteral("another text");
  if (title_ && !title_->Matches(call.title)) return QStringLiteral("another title");
  for (const auto& [condition, what] : conditions_) {
    if (!condition(call)) return QStringLiteral("not ") + what;
  }
  return std::nullopt;
}

QString Expectation::Describe() const {
  QString out = KindName(kind_);
  if (message_kind_) out = MessageKindName(*message_kind_) + QLatin1Char(' ') + out;
  if (!IsFileChooser(kind_)) out += QLatin1Char(' ') + text_.Describe();
  if (title_) out += QStringLiteral(" titled ") + title_->Describe();
  for (const auto& condition : conditions_) out += QStringLiteral(", ") + condition.second;
  return out;
}

ScriptedDialogs::~ScriptedDialogs() {
  if (on_failure_) VerifyAndClear();
}

Expectation& ScriptedDialogs::Add(DialogKind kind, const TextMatch& text) {
  Expectation& e = expected_.emplace_back();
  e.kind_ = kind;
  e.text_ = text;
  return e;
}

Expectation& ScriptedDialogs::ExpectMessage(MessageKind kind, const TextMatch& text) {
  Expectation& e = Add(DialogKind::kMessage, text);
  e.message_kind_ = kind;
  return e;
}

Expectation& ScriptedDialogs::ExpectQuestion(const TextMatch& text, bool answer_yes) {
  Expectation& e = Add(DialogKind::kQuestion, text);
  e.yes_ = answer_yes;
  return e;
}

Expectation& ScriptedDialogs::ExpectThreeButtons(const TextMatch& lines, int button) {
  Expectation& e = Add(DialogKind::kThreeButtons, lines);
  e.button_ = button;
  return e;
}

Expectation& ScriptedDialogs::ExpectInput(const TextMatch& prompt, std::optional<QString> answer) {
  Expectation& e = Add(DialogKind::kInputText, prompt);
  e.input_ = std::move(answer);
  return e;
}

Expectation& ScriptedDialogs::ExpectChoice(const TextMatch& label,
                                           std::optional<int> answer_index) {
  Expectation& e = Add(DialogKind::kChooseItem, label);
  e.choice_ = answer_index;
  return e;
}

Expectation& ScriptedDialogs::ExpectOpenFile(const TextMatch& title, const QString& answer) {
  Expectation& e = Add(DialogKind::kOpenFile, TextMatch::Anything()).Title(title);
  e.path_ = answer;
  return e;
}

Expectation& ScriptedDialogs::ExpectSaveFile(const TextMatch& title, const QString& answer) {
  Expectation& e = Add(DialogKind::kSaveFile, TextMatch::Anything()).Title(title);
  e.path_ = answer;
  return e;
}

Expectation& ScriptedDialogs::ExpectFolder(const TextMatch& title, const QString& answer) {
  Expectation& e = Add(DialogKind::kFolder, TextMatch::Anything()).Title(title);
  e.path_ = answer;
  return e;
}

QStringList ScriptedDialogs::failures() const {
  QStringList all = failures_;
  for (const Expectation& e : expected_) {
    all << QStringLiteral("expected dialog never shown: ") + e.Describe();
  }
  return all;
}

void ScriptedDialogs::VerifyAndClear() {
  while (!expected_.empty()) {
    const Expectation e = expected_.front();
    expected_.pop_front();
    Fail(QStringLiteral("expected dialog never shown: ") + e.Describe());
  }
}

void ScriptedDialogs::Fail(const QString& message) {
  failures_ << message;
  if (on_failure_) on_failure_(message);
}

std::optional<Expectation> ScriptedDialogs::Take(const DialogCall& call) {
  calls_.push_back(call);
  if (expected_.empty()) {
    Fail(QStringLiteral("unexpected ") + call.Describe());
    return std::nullopt;
  }
  Expectation e = expected_.front();
  expected_.pop_front();
  if (const auto why = e.Mismatch(call)) {
    Fail(QStringLiteral("expected ") + e.Describe() + QStringLiteral("\n  but got ") +
         call.Describe() + QStringLiteral(" (") + *why + QLatin1Char(')'));
  }
  if (e.kind_ != call.kind) return std::nullopt;
  return e;
}

void ScriptedDialogs::Message(MessageKind kind, const QString& text, const QString& title) {
  DialogCall call;
  call.kind = DialogKind::kMessage;
  call.message_kind = kind;
  call.text = text;
  call.title = title;
  Take(call);
}

bool ScriptedDialogs::Question(const QString& text, const QString& title, bool default_yes) {
  DialogCall call;
  call.kind = DialogKind::kQuestion;
  call.text = text;
  call.title = title;
  call.default_yes = default_yes;
  const auto e = Take(call);
  return e ? e->yes_ : false;
}

int ScriptedDialogs::ThreeButtons(const QString& title, const QStringList& lines,
                                  const QString& caption1, const QString& caption2,
                                  const QString& caption3) {
  DialogCall call;
  call.kind = DialogKind::kThreeButtons;
  call.text = lines.join(QLatin1Char('\n'));
  call.title = title;
  call.items = {caption1, caption2, caption3};
  const auto e = Take(call);
  return e ? e->button_ : 0;
}

std::optional<QString> ScriptedDialogs::InputText(const QString& title, const QString& prompt,
                                                  const QString& initial) {
  DialogCall call;
  call.kind = DialogKind::kInputText;
  call.text = prompt;
  call.title = title;
  call.initial = initial;
  const auto e = Take(call);
  return e ? e->input_ : std::nullopt;
}

std::optional<int> ScriptedDialogs::ChooseItem(const QString& title, const QString& label,
                                               const QStringList& items, int initial_index) {
  DialogCall call;
  call.kind = DialogKind::kChooseItem;
  call.text = label;
  call.title = title;
  call.items = items;
  call.initial_index = initial_index;
  const auto e = Take(call);
  if (!e || !e->choice_) return std::nullopt;
  if (*e->choice_ < 0 || *e->choice_ >= items.size()) {
    Fail(QStringLiteral("scripted choice %1 is not an item of ").arg(*e->choice_) +
         call.Describe());
    return std::nullopt;
  }
  return e->choice_;
}

QString ScriptedDialogs::OpenFileName(const QString& title, const QString& folder,
                                      const QString& filter) {
  DialogCall call;
  call.kind = DialogKind::kOpenFile;
  call.text = folder;
  call.title = title;
  call.filter = filter;
  const auto e = Take(call);
  return e ? e->path_ : QString();
}

QString ScriptedDialogs::SaveFileName(const QString& title, const QString& folder,
                                      const QString& filter) {
  DialogCall call;
  call.kind = DialogKind::kSaveFile;
  call.text = folder;
  call.title = title;
  call.filter = filter;
  const auto e = Take(call);
  return e ? e->path_ : QString();
}

QString ScriptedDialogs::FolderName(const QString& title, const QString& folder) {
  DialogCall call;
  call.kind = DialogKind::kFolder;
  call.text = folder;
  call.title = title;
  const auto e = Take(call);
  return e ? e->path_ : QString();
}

void ScriptedDialogs::ShowWait(const QString& text) {
  waiting_ = true;
  wait_text_ = text.trimmed();
  wait_texts_ << wait_text_;
}

void ScriptedDialogs::HideWait() {
  waiting_ = false;
  wait_text_.clear();
}

}  // namespace tolmo::ui
