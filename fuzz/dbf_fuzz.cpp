// Opens arbitrary bytes as a table and reads every field of every record:
// any input must give either a readable table or an error, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "storage/dbf.h"

using namespace tolmo::storage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/tolmo-fuzz-" + std::to_string(::getpid()) + ".dbf";
  // The work file goes with each input, so that no run leaves it behind.
  struct Removed {
    ~Removed() { ::unlink(path.c_str()); }
  } removed;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::unique_ptr<DbfTable> t;
  if (DbfTable::Open(path, OpenMode::kReadOnly, &t).ok()) {
    const uint32_t n = t->RecordCount();
    for (uint32_t r = 1; r <= n && r <= 2000; ++r) {
      if (!t->GoTo(r).ok()) break;
      for (size_t i = 0; i < t->fields().size(); ++i) {
        int fi = static_cast<int>(i);
        (void)t->Text(fi);
        (void)t->Number(fi);
        (void)t->Date(fi);
        (void)t->Logical(fi);
      }
    }
    // A damaged file may fail anywhere: only crashes and hangs count here.
    (void)t->Scan(1, n, [](uint32_t, std::string_view) { return true; });
    DbfTable::Tail tail;
    (void)t->ReadTail(&tail);
  }
  t.reset();
  // Writable opens must not damage what they cannot understand either.
  if (DbfTable::Open(path, OpenMode::kExclusive, &t).ok() && t->writable()) {
    if (t->Append().ok() && !t->fields().empty()) (void)t->SetBytes(0, "1", true);
    (void)t->Commit();
  }
  return 0;
}
