// quelvora-dbf: looks into, checks and repairs the program's tables from the
// command line.
//
//   quelvora-dbf info FILE             header, fields and counts
//   quelvora-dbf dump FILE [--deleted] records as CSV (UTF-8); --deleted adds a
//                                      first column "*" for deleted records and
//                                      includes them
//   quelvora-dbf dump FILE --tag NAME  records in the order of a tag
//   quelvora-dbf check FILE [--tags NAME,NAME...]
//                                      structural check; exit status 0 only
//                                      when the table is sound (nothing past the
//                                      count of its header) and, when it has a
//                                      compound index of the same name, every
//                                      tag holds exactly the keys of the
//                                      records, in order; with --tags, each
//                                      tag named must be in the index
//   quelvora-dbf seek FILE --tag NAME KEY [--soft]
//                                      where a seek lands (text as UTF-8,
//                                      numbers, dates as yyyy-mm-dd); exit
//                                      status 0 only when found
//   quelvora-dbf reindex FILE          rebuilds every tag of the index file
//   quelvora-dbf repair FILE [--tag NAME=EXPRESSION]...
//                                      keeps the whole records found past the
//                                      count of the header, and rebuilds an
//                                      index that is damaged, missing, short of
//                                      tags or out of step (with the tags it
//                                      lists, or those given); says what it did
//   quelvora-dbf COMMAND --help        this text
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/cp1252.h"
#include "storage/cursor.h"
#include "storage/dbf.h"

using namespace tolmo::storage;

namespace {

// The usage text is shared by Usage, which prints it to stderr with exit status 2, and Help, which
// prints it to stdout with exit status 0.
const char kUsage[] =
    "usage: quelvora-dbf info FILE\n"
    "       quelvora-dbf dump FILE [--deleted] [--tag NAME]\n"
    "       quelvora-dbf check FILE [--tags NAME,NAME...]\n"
    "       quelvora-dbf seek FILE --tag NAME KEY [--soft]\n"
    "       quelvora-dbf reindex FILE\n"
    "       quelvora-dbf repair FILE [--tag NAME=EXPRESSION]...\n"
    "       quelvora-dbf [COMMAND] --help\n";

// Exit status 2 keeps a malformed command line apart from a failed operation, which Fail reports
// with status 1.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Help() {
  std::fputs(kUsage, stdout);
  return 0;
}

// Status messages are held in Windows-1252 and are converted to UTF-8 before printing; the return
// value is always exit status 1.
int Fail(const Status& s) {
  std::fprintf(stderr, "quelvora-dbf: %s\n", Cp1252ToUtf8(s.message()).c_str());
  return 1;
}

// Quotes a field only when it holds a comma, a double quote, CR or LF, and doubles each inner
// quote, so a"b,c becomes "a""b,c"; any other text is returned unchanged.
std::string CsvField(const std::string& utf8) {
  bool quote = utf8.find_first_of(",\"\n\r") != std::string::npos;
  if (!quote) return utf8;
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A field's value as the dump shows it.
std::string Shown(const DbfTable& t, int i) {
  const FieldInfo& f = t.fields()[static_cast<size_t>(i)];
  switch (f.type) {
    case 'N': case 'F': case 'I': case 'Y': case 'B': {
      std::string_view raw = t.FieldBytes(i);
      if ((f.type == 'N' || f.type == 'F') && raw.find_first_not_of(' ') == std::string_view::npos)
        return "";
      auto v = t.Number(i);
      if (!v) return "?" + Cp1252ToUtf8(raw);
      return v->ToString(f.type == 'I' ? 0 : f.type == 'Y' ? 4 : f.decimals);
    }
    // Both D and T show only the date part as yyyy-mm-dd. An unreadable value shows as "?" plus
    // its raw bytes, and an empty date shows as "".
    case 'D': case 'T': {
      auto d = t.Date(i);
      if (!d) return "?" + Cp1252ToUtf8(t.FieldBytes(i));
      if (d->empty()) return "";
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d->year, d->month, d->day);
      return buf;
    }
    case 'L': return t.Logical(i) ? "T" : "F";
    case 'C': return Cp1252ToUtf8(t.Text(i));
    default: return "";  // memo and binary fields are not shown
  }
}

// The compound index of a table: same name, extension CDX, any case.
std::optional<std::string> IndexOf(const std::string& table) {
  // Strips the extension only when the last dot comes after every slash, so "dir.v2/ORDERS" keeps
  // its name while "ORDERS.DBF" becomes "ORDERS" before ".CDX" is appended.
  std::string p = table;
  auto dot = p.find_last_of('.');
  if (dot != std::string::npos && p.find('/', dot) == std::string::npos) p.resize(dot);
  return DbfTable::FindFile(p + ".CDX");
}

// A table with its index attached and the tag `tag` selected.
int OpenIndexed(const std::string& path, const std::string& tag, OpenMode mode,
                std::unique_ptr<Cursor>* c) {
  Status s = Cursor::Open(path, mode, c);
  if (!s.ok()) return Fail(s);
  // The index is looked up from the path the opened table reports, not from the argument as typed.
  auto cdx = IndexOf((*c)->table().path());
  if (!cdx) {
    std::fprintf(stderr, "quelvora-dbf: %s has no index file\n", (*c)->table().path().c_str());
    return 1;
  }
  if (!(s = (*c)->AttachIndex(*cdx)).ok()) return Fail(s);
  // An empty tag skips SetOrder and leaves the order as AttachIndex set it; Reindex relies on this
  // by passing "".
  if (!tag.empty() && !(s = (*c)->SetOrder(tag)).ok()) return Fail(s);
  return 0;
}

// With with_deleted, the first column is "*" for a deleted record and empty otherwise, which lines
// up with the DELETED column from CsvHeader.
std::string CsvLine(const DbfTable& t, bool with_deleted) {
  std::string line;
  if (with_deleted) line = t.deleted() ? "*," : ",";
  for (size_t i = 0; i < t.fields().size(); ++i)
    line += (i ? "," : "") + CsvField(Shown(t, static_cast<int>(i)));
  return line;
}

std::string CsvHeader(const DbfTable& t, bool with_deleted) {
  std::string line = with_deleted ? "DELETED," : "";
  for (size_t i = 0; i < t.fields().size(); ++i) line += (i ? "," : "") + t.fields()[i].name;
  return line;
}

int DumpByTag(const std::string& path, bool with_deleted, const std::string& tag) {
  std::unique_ptr<Cursor> c;
  if (int rc = OpenIndexed(path, tag, OpenMode::kReadOnly, &c)) return rc;
  // SetShowDeleted decides whether ScanInOrder visits deleted records. The callback returns true
  // to keep the scan going through every record in tag order.
  c->SetShowDeleted(with_deleted);
  std::puts(CsvHeader(c->table(), with_deleted).c_str());
  Status s = c->ScanInOrder([&] {
    std::puts(CsvLine(c->table(), with_deleted).c_str());
    return true;
  });
  return s.ok() ? 0 : Fail(s);
}

int Seek(const std::string& path, const std::string& tag, const std::string& text, bool soft) {
  std::unique_ptr<Cursor> c;
  if (int rc = OpenIndexed(path, tag, OpenMode::kReadOnly, &c)) return rc;
  std::string key;
  // The key text is turned into the stored form of the selected tag's key type. Character keys are
  // converted to Windows-1252, numbers are parsed as Decimal and encoded by NumericKey, and dates
  // go through JulianDayOfText and DateKey. A key that cannot be converted exits with 2, like a
  // usage error.
  switch (c->order_key_type()) {
    case KeyType::kCharacter: {
      std::string bad;
      if (!Utf8ToCp1252(text, &key, &bad)) {
        std::fprintf(stderr, "quelvora-dbf: the key holds a character Windows-1252 lacks: %s\n", bad.c_str());
        return 2;
      }
      break;
    }
    case KeyType::kNumeric: {
      auto v = Decimal::Parse(text);
      if (!v) {
        std::fprintf(stderr, "quelvora-dbf: %s is not a number\n", text.c_str());
        return 2;
      }
      key = NumericKey(v->ToDouble());
      break;
    }
    case KeyType::kDate: {
      std::string digits;
      // Dashes are dropped, so yyyy-mm-dd reaches JulianDayOfText as yyyymmdd.
      for (char ch : text)
        if (ch != '-') digits.push_back(ch);
      int64_t day = JulianDayOfText(digits);
      // A result of 0 counts as a bad date only for non-empty text; an empty key goes on as
      // DateKey(0).
      if (day == 0 && !text.empty()) {
        std::fprintf(stderr, "quelvora-dbf: %s is not a date (yyyy-mm-dd)\n", text.c_str());
        return 2;
      }
      key = DateKey(day);
      break;
    }
  }
  // After the seek, eof means no record lies at or after the key. Otherwise the cursor stands on a
  // record, and found() tells whether it matched: a miss prints "not found, next" with that record
  // and exits with 1.
  Status s = c->Seek(key, soft);
  if (!s.ok()) return Fail(s);
  if (c->eof()) {
    std::puts("not found: end of table");
    return 1;
  }
  std::printf("%s: record %u\n", c->found() ? "found" : "not found, next", c->recno());
  std::puts(CsvHeader(c->table(), false).c_str());
  std::puts(CsvLine(c->table(), false).c_str());
  return c->found() ? 0 : 1;
}

int Reindex(const std::string& path) {
  std::unique_ptr<Cursor> c;
  // The index is opened exclusively because rebuilding writes it; passing "" keeps the attached
  // order.
  if (int rc = OpenIndexed(path, "", OpenMode::kExclusive, &c)) return rc;
  // A tag list is the only source of expressions to rebuild from, so an empty list sends the user
  // to repair with explicit definitions.
  if (c->tag_count() == 0) {
    std::fprintf(stderr,
                 "quelvora-dbf: the index file of %s lists no tags, so there is nothing to rebuild "
                 "from: repair it with the tags it must have (repair FILE --tag NAME=EXPRESSION)\n",
                 c->table().path().c_str());
    return 1;
  }
  Status s = c->Reindex();
  // The count is read before Close so that the message reports the tags just rebuilt.
  const int tags = c->tag_count();
  // Close runs only after a successful Reindex, and its failure is reported the same way.
  if (s.ok()) s = c->Close();
  if (!s.ok()) return Fail(s);
  std::printf("%s: %d tag(s) rebuilt\n", c->table().path().c_str(), tags);
  return 0;
}

// Every tag of the table's index against the records, and the tags the
// caller expects. Returns the number of problems found (printed).
int CheckIndex(const std::string& path, bool structural, const std::vector<std::string>& expected) {
  auto cdx = IndexOf(path);
  // A missing index is acceptable only when the header does not mark a structural index and no
  // tags were asked for; otherwise it counts as one problem.
  if (!cdx) {
    if (!structural && expected.empty()) return 0;
    std::printf("the index file of %s is missing%s\n", path.c_str(),
                structural ? " (the table is marked as having one)" : "");
    return 1;
  }
  std::unique_ptr<Cursor> c;
  Status s = Cursor::Open(path, OpenMode::kReadOnly, &c);
  if (s.ok()) s = c->AttachIndex(*cdx);
  std::vector<std::string> problems;
  if (s.ok()) s = c->VerifyIndex(&problems);
  // A failure to open, attach or verify is printed to stdout and counted as one problem instead of
  // going through Fail, so Check still adds it to its total and prints its summary.
  if (!s.ok()) {
    std::printf("%s\n", Cp1252ToUtf8(s.message()).c_str());
    return 1;
  }
  // An index without tags counts as a problem only when one is required by the header flag or by
  // --tags.
  if (c->tag_count() == 0 && (structural || !expected.empty()))
    problems.push_back("the index file " + *cdx + " holds no tags");
  // Each expected tag that FindTag cannot find adds one problem. The return value equals the
  // number of problem lines printed.
  for (const std::string& want : expected)
    if (c->index()->FindTag(want) < 0) problems.push_back("the index file " + *cdx + " lacks the tag " + want);
  for (const std::string& p : problems) std::printf("%s\n", Cp1252ToUtf8(p).c_str());
  if (problems.empty()) std::printf("%s: %d tag(s) in step with the table\n", cdx->c_str(), c->tag_count());
  return static_cast<int>(problems.size());
}

int Info(const std::string& path) {
  std::unique_ptr<DbfTable> t;
  Status s = DbfTable::Open(path, OpenMode::kReadOnly, &t);
  if (!s.ok()) return Fail(s);
  const DbfHeader& h = t->header();
  std::printf("file: %s\nversion: 0x%02X\nlast update: %04d-%02d-%02d\nrecords: %u\n"
              "header length: %u\nrecord length: %u\nstructural index: %s\nfields: %zu\n",
              t->path().c_str(), h.version, h.year, h.month, h.day, h.record_count,
              h.header_length, h.record_length, h.has_structural_index ? "yes" : "no",
              t->fields().size());
  uint32_t deleted = 0;
  // Deleted records are counted from the raw record bytes, whose first byte is '*' for a deleted
  // record. The scan covers records 1 through the header's count.
  s = t->Scan(1, t->RecordCount(), [&](uint32_t, std::string_view r) {
    deleted += r[0] == '*';
    return true;
  });
  if (!s.ok()) return Fail(s);
  std::printf("deleted records: %u\n", deleted);
  for (const FieldInfo& f : t->fields())
    std::printf("  %-10s %c %3d %2d\n", f.name.c_str(), f.type, f.length, f.decimals);
  return 0;
}

int Dump(const std::string& path, bool with_deleted) {
  std::unique_ptr<DbfTable> t;
  Status s = DbfTable::Open(path, OpenMode::kReadOnly, &t);
  if (!s.ok()) return Fail(s);
  std::string line;
  if (with_deleted) line = "DELETED,";
  for (size_t i = 0; i < t->fields().size(); ++i) line += (i ? "," : "") + t->fields()[i].name;
  std::puts(line.c_str());
  // Records run from 1 to the header's count, so whole records past that count (the tail) are
  // never dumped.
  const uint32_t n = t->RecordCount();
  for (uint32_t r = 1; r <= n; ++r) {
    if (!(s = t->GoTo(r)).ok()) return Fail(s);
    // Deleted records are skipped unless --deleted was given, in which case they are marked "*" in
    // the first column.
    if (t->deleted() && !with_deleted) continue;
    line.clear();
    if (with_deleted) line = t->deleted() ? "*," : ",";
    for (size_t i = 0; i < t->fields().size(); ++i)
      line += (i ? "," : "") + CsvField(Shown(*t, static_cast<int>(i)));
    std::puts(line.c_str());
  }
  return 0;
}

// What lies past the count of the header, as check and repair tell it.
std::string TailText(const DbfTable::Tail& tail) {
  std::string out;
  // Example: a tail of 3 records, 1 of them holding data, plus 5 stray bytes reads "3 whole
  // record(s) after the last one the header counts (1 holding data) and 5 stray byte(s) at the
  // end". A tail with both counts at zero gives "".
  if (tail.records > 0)
    out = std::to_string(tail.records) + " whole record(s) after the last one the header counts (" +
          std::to_string(tail.non_blank) + " holding data)";
  if (tail.stray_bytes > 0)
    out += (out.empty() ? "" : " and ") + std::to_string(tail.stray_bytes) + " stray byte(s) at the end";
  return out;
}

int Check(const std::string& path, const std::vector<std::string>& expected_tags) {
  std::unique_ptr<DbfTable> t;
  Status s = DbfTable::Open(path, OpenMode::kReadOnly, &t);
  if (!s.ok()) return Fail(s);
  int errors = 0;
  // Every problem raises the count, but only the first 50 are printed, so a badly damaged table
  // does not flood the output.
  auto problem = [&](uint32_t rec, const std::string& what) {
    if (++errors <= 50) std::printf("record %u: %s\n", rec, what.c_str());
  };
  DbfTable::Tail tail;
  if (!(s = t->ReadTail(&tail)).ok()) return Fail(s);
  // A non-empty tail counts as one error however many records it holds.
  if (!tail.empty()) {
    ++errors;
    std::printf("%s: %s (repair keeps the records)\n", t->path().c_str(), TailText(tail).c_str());
  }
  // Field types outside the listed set are only noted and do not count as errors.
  for (const FieldInfo& f : t->fields())
    if (!std::strchr("CNFDLIYBTMGP0", f.type))
      std::printf("note: field %s has type %c, which is read as raw bytes\n", f.name.c_str(), f.type);
  const uint32_t n = t->RecordCount();
  for (uint32_t r = 1; r <= n; ++r) {
    if (!(s = t->GoTo(r)).ok()) return Fail(s);
    // The first byte of each record is its deletion mark: a space for a live record and '*' for a
    // deleted one. Any other byte is a problem.
    char mark = t->record()[0];
    if (mark != ' ' && mark != '*') problem(r, "bad deletion mark");
    for (size_t i = 0; i < t->fields().size(); ++i) {
      const FieldInfo& f = t->fields()[i];
      int fi = static_cast<int>(i);
      switch (f.type) {
        case 'N': case 'F':
          if (!t->Number(fi)) problem(r, "field " + f.name + " is not a number");
          break;
        case 'D':
          if (!t->Date(fi)) problem(r, "field " + f.name + " is not a date");
          break;
        case 'L':
          // strchr also matches the string's terminating NUL, so a zero byte would pass the first
          // test; the second test catches that case.
          if (!std::strchr(" ?TtFfYyNn", t->FieldBytes(fi)[0]) || t->FieldBytes(fi)[0] == 0)
            problem(r, "field " + f.name + " is not a logical value");
          break;
        default: break;
      }
    }
  }
  // Index problems add to the same count. The header's structural flag decides whether a missing
  // index counts as a problem.
  errors += CheckIndex(t->path(), t->header().has_structural_index, expected_tags);
  if (errors) {
    std::printf("%s: %d problem(s)\n", t->path().c_str(), errors);
    return 1;
  }
  std::printf("%s: sound, %u records\n", t->path().c_str(), n);
  return 0;
}

// Why the index of a table must be rebuilt ("" when it is sound and complete).
std::string IndexDamage(const std::string& table, const std::string& cdx,
                        const std::vector<TagDefinition>& wanted) {
  // The order of the checks decides which reason is reported: an open, attach or verify failure
  // first, then an empty tag list, then the first wanted tag that is absent, then the first verify
  // problem, with "(and more)" when there are several.
  std::unique_ptr<Cursor> c;
  Status s = Cursor::Open(table, OpenMode::kExclusive, &c);
  if (s.ok()) s = c->AttachIndex(cdx);
  std::vector<std::string> problems;
  if (s.ok()) s = c->VerifyIndex(&problems);
  if (!s.ok()) return s.message();
  if (c->tag_count() == 0) return "it holds no tags";
  for (const TagDefinition& d : wanted)
    if (c->index()->FindTag(d.name) < 0) return "it lacks the tag " + d.name;
  if (!problems.empty()) return problems.front() + (problems.size() > 1 ? " (and more)" : "");
  return "";
}

int Repair(const std::string& path, const std::vector<TagDefinition>& given) {
  std::string table_path;
  bool structural = false;
  {
    // The table lives in its own block so that it is closed before a new Cursor examines and
    // rebuilds the index.
    std::unique_ptr<DbfTable> t;
    Status s = DbfTable::Open(path, OpenMode::kExclusive, &t);
    if (!s.ok()) return Fail(s);
    table_path = t->path();
    structural = t->header().has_structural_index;
    DbfTable::Tail tail;
    if (!(s = t->ReadTail(&tail)).ok()) return Fail(s);
    if (!tail.empty()) {
      const uint32_t before = t->RecordCount();
      // AdoptTail keeps the tail.non_blank records that hold data. Example: the header counted 100
      // and the tail has 3 records, 1 holding data; the message reports keeping 1 record and
      // removing 3 - 1 = 2 blank ones.
      if (!(s = t->AdoptTail(tail.non_blank)).ok()) return Fail(s);
      std::printf("%s: found %s; kept %u record(s), now %u records", table_path.c_str(),
                  TailText(tail).c_str(), tail.non_blank, t->RecordCount());
      if (tail.records > tail.non_blank || tail.stray_bytes > 0)
        std::printf("; removed %u blank record(s) and %llu stray byte(s)", tail.records - tail.non_blank,
                    static_cast<unsigned long long>(tail.stray_bytes));
      std::printf(" (the header counted %u)\n", before);
    }
    if (!(s = t->Close()).ok()) return Fail(s);
  }

  auto found = IndexOf(table_path);
  std::string cdx = found.value_or("");
  // An absent index file is created only when the header marks a structural index or tags were
  // given. Its name is built the same way IndexOf strips the extension, with ".CDX" appended.
  if (cdx.empty()) {
    if (!structural && given.empty()) {
      std::printf("%s: sound, no index file\n", table_path.c_str());
      return 0;
    }
    std::string base = table_path;
    auto dot = base.find_last_of('.');
    if (dot != std::string::npos && base.find('/', dot) == std::string::npos) base.resize(dot);
    cdx = base + ".CDX";
  }
  // A missing file is not verified; IndexDamage runs only on a file that was found.
  std::string why = found ? IndexDamage(table_path, cdx, given) : "it is missing";
  if (why.empty()) {
    std::printf("%s: the index file %s is sound\n", table_path.c_str(), cdx.c_str());
    return 0;
  }
  // The tags to build: those given, else those the damaged bag still lists.
  std::vector<TagDefinition> defs = given;
  // Without --tag, the names and expressions come from the tag list of the damaged file. If that
  // list cannot be read, defs stays empty and the error below follows.
  if (defs.empty() && found) {
    std::vector<CdxTagInfo> listed;
    if (CdxFile::ReadTagList(cdx, &listed).ok())
      for (const CdxTagInfo& info : listed) defs.push_back({info.name, info.expression});
  }
  if (defs.empty()) {
    std::fprintf(stderr,
                 "quelvora-dbf: the index file %s must be rebuilt (%s), but it lists no tags to "
                 "rebuild: give them with --tag NAME=EXPRESSION, or regenerate the table from the "
                 "program\n",
                 cdx.c_str(), Cp1252ToUtf8(why).c_str());
    return 1;
  }
  std::unique_ptr<Cursor> c;
  Status s = Cursor::Open(table_path, OpenMode::kExclusive, &c);
  // CreateIndex builds the file anew from defs, and the rebuild is reported only after Close
  // succeeds as well.
  if (s.ok()) s = c->CreateIndex(cdx, defs);
  if (s.ok()) s = c->Close();
  if (!s.ok()) return Fail(s);
  std::printf("%s: the index file was rebuilt (%s) with %zu tag(s):", cdx.c_str(), Cp1252ToUtf8(why).c_str(),
              defs.size());
  for (const TagDefinition& d : defs) std::printf(" %s", d.name.c_str());
  std::printf("\n");
  return 0;
}

// Splits at commas and drops empty pieces, so "A,,B," gives A and B. The loop condition from <=
// size lets the piece after the last comma be taken, and from = size + 1 then ends the loop.
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    if (comma > from) out.push_back(list.substr(from, comma - from));
    from = comma + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // --help or -h anywhere on the line wins over everything else, even an unknown command.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Help();
  if (argc < 3) return Usage();
  std::string cmd = argv[1], file = argv[2];
  std::vector<std::string> opts(argv + 3, argv + argc);
  // info takes no options; with any option it falls through the checks below and ends in Usage.
  if (cmd == "info" && opts.empty()) return Info(file);
  std::string tag, key;
  std::vector<std::string> expected_tags;
  std::vector<TagDefinition> defs;
  bool soft = false, have_key = false, del = false, tags_given = false;
  for (size_t i = 0; i < opts.size(); ++i) {
    if (opts[i] == "--deleted") {
      del = true;
    } else if (opts[i] == "--soft") {
      soft = true;
    } else if (opts[i] == "--tag" && i + 1 < opts.size()) {
      tag = opts[++i];
      // For repair, each --tag must be NAME=EXPRESSION with both sides non-empty, so
      // "BYNAME=UPPER(NAME)" defines the tag BYNAME. The variable tag keeps only the last value
      // given, and the other commands use it as the order.
      if (cmd == "repair") {
        auto eq = tag.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == tag.size()) return Usage();
        defs.push_back({tag.substr(0, eq), tag.substr(eq + 1)});
      }
    } else if (opts[i] == "--tags" && i + 1 < opts.size()) {
      expected_tags = SplitNames(opts[++i]);
      tags_given = true;
    } else if (!have_key) {
      key = opts[i];
      have_key = true;
    } else {
      return Usage();
    }
  }
  // plain means none of --soft, a key, --deleted or --tags was given. Each command below accepts
  // only its own options, and any other combination ends in Usage.
  const bool plain = !soft && !have_key && !del && !tags_given;
  if (cmd == "dump" && !soft && !have_key && !tags_given)
    return tag.empty() ? Dump(file, del) : DumpByTag(file, del, tag);
  if (cmd == "seek" && !tag.empty() && have_key && !del && !tags_given) return Seek(file, tag, key, soft);
  if (cmd == "check" && !soft && !have_key && !del && tag.empty()) return Check(file, expected_tags);
  if (cmd == "reindex" && plain && tag.empty()) return Reindex(file);
  // Unlike reindex, repair does not check tag, so --tag definitions are allowed here.
  if (cmd == "repair" && plain) return Repair(file, defs);
  return Usage();
}
