// Opens arbitrary bytes as a compound index and walks, seeks, checks and
// updates every tag: any input must give either a usable bag or an error that
// names the file, never a crash and never an endless loop.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "storage/cdx.h"

using namespace tolmo::storage;

namespace {

std::string g_path;

// Every failure must say which file it is about.
void Check(const Status& s) {
  if (s.ok()) return;
  if (s.message().find(g_path) == std::string::npos) {
    std::fprintf(stderr, "error without the file name: %s\n", s.message().c_str());
    std::abort();
  }
}

// Walks a tag both ways; the engine must stop on its own.
void Walk(CdxFile& bag, int tag) {
  CdxPosition pos;
  Status s = bag.First(tag, &pos);
  Check(s);
  while (s.ok() && pos.on_entry()) {
    bag.KeyOf(tag, pos);
    Check(s = bag.Next(tag, &pos));
  }
  Check(s = bag.Last(tag, &pos));
  while (s.ok() && pos.on_entry()) Check(s = bag.Prev(tag, &pos));
  Check(bag.Scan(tag, [](std::string_view, uint32_t) { return true; }));
}

void Exercise(CdxFile& bag, bool write) {
  for (int tag = 0; tag < bag.tag_count() && tag < 8; ++tag) {
    const int kl = bag.tag(tag).key_length;
    bag.SetKeyType(tag, kl == 8 && tag % 2 ? KeyType::kNumeric : KeyType::kCharacter);
    Walk(bag, tag);
    CdxPosition pos;
    bool found;
    for (const char* key : {"", "A", "M\xD1", "ZZZZZZZZZZ", "\x80"}) {
      Check(bag.Seek(tag, key, false, &pos, &found));
      Check(bag.Seek(tag, key, true, &pos, &found));
    }
    std::vector<std::string> problems;
    Check(bag.Verify(tag, &problems));
    if (!write) continue;
    const std::string key(static_cast<size_t>(kl), 'K');
    for (uint32_t r = 1; r <= 40; ++r) Check(bag.Insert(tag, key, r * 977));
    for (uint32_t r = 1; r <= 40; r += 2) Check(bag.Remove(tag, key, r * 977));
    Walk(bag, tag);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_path.empty()) {
    // Shared-use updates flush the file: keep it in memory when we can.
    const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    g_path = std::string(dir) + "/tolmo-fuzz-" + std::to_string(::getpid()) + ".cdx";
  }
  // The work file goes with each input, so that no run leaves it behind.
  struct Removed {
    ~Removed() { ::unlink(g_path.c_str()); }
  } removed;
  FILE* f = std::fopen(g_path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (OpenMode mode : {OpenMode::kReadOnly, OpenMode::kShared, OpenMode::kExclusive}) {
    std::unique_ptr<CdxFile> bag;
    Status s = CdxFile::Open(g_path, mode, &bag);
    Check(s);
    if (!s.ok()) return 0;
    Exercise(*bag, mode != OpenMode::kReadOnly);
    Check(bag->Close());
  }
  return 0;
}
