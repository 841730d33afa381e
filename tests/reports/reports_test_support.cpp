#include "reports_test_support.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace tolmo::reports::test {

namespace {

// One QApplication for the whole test program (widgets, fonts, printing).
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "reports_tests";
      static char* argv[] = {name, nullptr};
      app_ = new QApplication(argc, argv);
    }
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

RawPrintResult FakePrintServices::SendRaw(const QString& file, const QString& printer, QString* detail) {
  raw_jobs.push_back({file, printer, ReadFile(file)});
  if (detail) *detail = raw_detail;
  return raw_result;
}

void FakePrintServices::ShowTextPreview(const QString& file, const QString&) {
  text_previews << file;
  text_preview_content = ReadFile(file);
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

QByteArray RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(10000)) {
    ADD_FAILURE() << "cannot run " << program.toStdString();
    return QByteArray();
  }
  p.waitForFinished(60000);
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput();
}

QByteArray ZipEntry(const QString& archive, const QString& member) {
  return RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
}

QStringList ZipMembers(const QString& archive) {
  QString out = QString::fromUtf8(RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}));
  return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::vector<PdfWord> PdfWords(const QString& pdf, std::vector<PdfPage>* pages) {
  QByteArray html = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  std::vector<PdfWord> words;
  QXmlStreamReader r(html);
  int page = 0;
  while (!r.atEnd()) {
    r.readNext();
    if (!r.isStartElement()) continue;
    if (r.name() == QLatin1String("page")) {
      ++page;
      if (pages)
        pages->push_back({r.attributes().value(QStringLiteral("width")).toDouble(),
                          r.attributes().value(QStringLiteral("height")).toDouble()});
    } else if (r.name() == QLatin1String("word")) {
      PdfWord w;
      w.page = page;
      auto a = r.attributes();
      w.x_min = a.value(QStringLiteral("xMin")).toDouble();
      w.y_min = a.value(QStringLiteral("yMin")).toDouble();
      w.x_max = a.value(QStringLiteral("xMax")).toDouble();
      w.y_max = a.value(QStringLiteral("yMax")).toDouble();
      w.text = r.readElementText();
      words.push_back(w);
    }
  }
  return words;
}

std::vector<PdfWord> FindPhrase(const std::vector<PdfWord>& words, int page, const QString& phrase) {
  const QStringList parts = phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i].page != page) continue;
    bool match = true;
    for (int k = 0; k < parts.size() && match; ++k) {
      size_t j = i + k;
      match = j < words.size() && words[j].page == page && words[j].text == parts[k];
    }
    if (match) return std::vector<PdfWord>(words.begin() + i, words.begin() + i + parts.size());
  }
  return {};
}

}  // namespace tolmo::reports::test
