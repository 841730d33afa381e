// Printing a listing to the PDF kind and finding its words again.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "reports/pdf_print.h"
#include "reports/reports_test_support.h"

namespace tolmo::statements::test {

using reports::test::FindPhrase;
using reports::test::PdfWord;
using reports::test::PdfWords;

constexpr double kPt = 2.83;  // the PDF kind's millimetre-to-point factor

// Runs `draw` (begindoc to enddoc) on an opened PDF print object writing
// into `folder`; the words of the file written, `title` + ".pdf".
inline std::vector<PdfWord> PrintedWords(const QString& folder, const QString& title,
                                         const std::function<void(reports::TPRINTBASE&)>& draw,
                                         std::vector<reports::test::PdfPage>* pages = nullptr) {
  reports::TPDFPRINT p;
  p.output_folder = folder;
  p.announce_file = false;
  p.init();
  p.setunits(QStringLiteral("MM"), 5);
  p.selprinter(false, false, false, 9);
  EXPECT_FALSE(p.lprerror);
  draw(p);
  p.release();
  return PdfWords(QDir(folder).filePath(title + QStringLiteral(".pdf")), pages);
}

// Whether the phrase sits on the baseline of a text of `size` printed at
// `row` millimetres; the words found, empty when the phrase is missing.
inline std::vector<PdfWord> ExpectAt(const std::vector<PdfWord>& words, int page, const QString& phrase, double row,
                                     double size = 10) {
  std::vector<PdfWord> found = FindPhrase(words, page, phrase);
  EXPECT_FALSE(found.empty()) << "page " << page << ": " << phrase.toStdString();
  if (found.empty()) return found;
  const double base = row * kPt + size / 1.4;
  EXPECT_LT(found[0].y_min, base) << phrase.toStdString();
  EXPECT_GT(found[0].y_max, base) << phrase.toStdString();
  EXPECT_LT(found[0].y_max - base, 0.3 * size) << phrase.toStdString();
  return found;
}

}  // namespace tolmo::statements::test
