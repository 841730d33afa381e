/*
 * Sorts (key, record number) pairs for building an index, in memory when they fit and otherwise by
 * an external merge sort. Add packs each pair into words_ 64-bit words: the key bytes, then the
 * record number big-endian, then zero padding. Comparing those words as integers therefore orders
 * pairs by key bytes and then by record number. When the buffer reaches limit_records_, Spill
 * sorts it and appends it as a run to an anonymous temporary file. Drain comes after all Adds and
 * passes every pair to the callback in ascending order, either straight from the sorted buffer or
 * through a heap merge of the runs.
 */
#include "storage/key_sorter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>

#include "storage/file_io.h"

namespace tolmo::storage {

namespace {

// The byte swap after the load means that, on a little-endian host, the first byte becomes the
// most significant one, so word order follows byte order.
inline uint64_t ReadBe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

inline void WriteBe64(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

// Compares w words lexicographically. Equal records are not less, which std::sort needs for a
// strict weak ordering.
inline bool WordsLess(const uint64_t* a, const uint64_t* b, size_t w) {
  for (size_t i = 0; i < w; ++i)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

// A fixed-size value type lets std::sort swap whole records directly.
template <size_t W>
struct Record {
  uint64_t w[W];
};

template <size_t W>
void SortRecords(uint64_t* data, size_t n) {
  auto* r = reinterpret_cast<Record<W>*>(data);
  std::sort(r, r + n, [](const Record<W>& a, const Record<W>& b) { return WordsLess(a.w, b.w, W); });
}

// Long keys: records are sorted through their positions, then moved once.
void SortIndirect(uint64_t* data, size_t n, size_t w) {
  // Sorting 4-byte positions keeps swaps cheap for records of seven or more words. The records are
  // then copied once into scratch memory in sorted order and back.
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return WordsLess(data + a * w, data + b * w, w); });
  std::unique_ptr<uint64_t[]> out(new uint64_t[n * w]);
  for (size_t i = 0; i < n; ++i) std::memcpy(out.get() + i * w, data + order[i] * w, w * 8);
  std::memcpy(data, out.get(), n * w * 8);
}

}  // namespace

// words_ rounds the key plus 4 record-number bytes up to whole words: a 10-byte key gives
// (10+4+7)/8 = 2 words, with 2 bytes of padding.
KeySorter::KeySorter(int key_length, std::string temp_dir, size_t expected, size_t memory_limit)
    : kl_(key_length),
      words_((static_cast<size_t>(key_length) + 4 + 7) / 8),
      temp_dir_(std::move(temp_dir)) {
  // limit_records_ is how many records fit in memory_limit, never fewer than 1024. The first
  // allocation holds the expected count, kept within 1024..limit. Example: 64 MiB with 2-word
  // records gives 4,194,304 records, and expected = 100 starts at 1024.
  limit_records_ = std::max<size_t>(1024, memory_limit / (words_ * 8));
  cap_ = std::min(limit_records_, std::max<size_t>(expected, 1024));
}

KeySorter::~KeySorter() {
  std::free(buf_);
  if (fd_ >= 0) ::close(fd_);
}

void KeySorter::Unpack(const uint64_t* rec, uint8_t* key, uint32_t* recno) const {
  // The 256-byte scratch holds at most 32 words, so keys must stay within 252 bytes.
  uint8_t bytes[8 * 32];
  for (size_t i = 0; i < words_; ++i) WriteBe64(bytes + i * 8, rec[i]);
  std::memcpy(key, bytes, static_cast<size_t>(kl_));
  *recno = Be32(bytes + kl_);
}

Status KeySorter::Add(const uint8_t* key, uint32_t recno) {
  // When the buffer is full, it doubles up to the limit. At the limit, the sorted buffer is
  // spilled as a run and reused from the start. The first Add allocates cap_ records.
  if (n_ == cap_ || !buf_) {
    if (buf_ && cap_ < limit_records_) {
      size_t cap = std::min(limit_records_, cap_ * 2);
      auto* grown = static_cast<uint64_t*>(std::realloc(buf_, cap * words_ * 8));
      if (!grown) return Status::Error(ErrorKind::kIoError, "Out of memory sorting index keys");
      buf_ = grown;
      cap_ = cap;
    } else if (buf_) {
      Status s = Spill();
      if (!s.ok()) return s;
    } else {
      buf_ = static_cast<uint64_t*>(std::malloc(cap_ * words_ * 8));
      if (!buf_) return Status::Error(ErrorKind::kIoError, "Out of memory sorting index keys");
    }
  }
  uint8_t bytes[8 * 32];
  std::memcpy(bytes, key, static_cast<size_t>(kl_));
  PutBe32(bytes + kl_, recno);
  // Zeroing the padding makes equal pairs compare equal in every word.
  std::memset(bytes + kl_ + 4, 0, words_ * 8 - static_cast<size_t>(kl_) - 4);
  uint64_t* r = buf_ + n_ * words_;
  for (size_t i = 0; i < words_; ++i) r[i] = ReadBe64(bytes + i * 8);
  ++n_;
  ++total_;
  max_recno_ = std::max(max_recno_, recno);
  return Status::Ok();
}

void KeySorter::Sort() {
  // Records of up to 6 words (keys up to 44 bytes) are sorted in place; longer ones are sorted
  // indirectly.
  switch (words_) {
    case 1: SortRecords<1>(buf_, n_); break;
    case 2: SortRecords<2>(buf_, n_); break;
    case 3: SortRecords<3>(buf_, n_); break;
    case 4: SortRecords<4>(buf_, n_); break;
    case 5: SortRecords<5>(buf_, n_); break;
    case 6: SortRecords<6>(buf_, n_); break;
    default: SortIndirect(buf_, n_, words_); break;
  }
}

Status KeySorter::OpenTemp() {
  // temp_path_ holds the directory, or the file name when mkstemp is used, and serves the error
  // messages.
  std::string dir = temp_dir_.empty() ? std::string(".") : temp_dir_;
  temp_path_ = dir;
#ifdef O_TMPFILE
  // A file without a name: nothing can be left behind.
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return Status::Ok();
#endif
  // The file is unlinked right after creation, so only the descriptor keeps it alive until close.
  std::string name = dir + "/.tolmo-sort-XXXXXX";
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) return OsError("Cannot create a temporary file in", dir, errno);
  ::unlink(name.c_str());
  temp_path_ = name;
  return Status::Ok();
}

Status KeySorter::Spill() {
  if (n_ == 0) return Status::Ok();
  if (fd_ < 0) {
    Status s = OpenTemp();
    if (!s.ok()) return s;
  }
  Sort();
  const size_t rec_bytes = words_ * 8;
  // Runs lie back to back: each run starts at the record count written before it.
  if (!PwriteAll(fd_, buf_, n_ * rec_bytes, static_cast<off_t>(written_ * rec_bytes)))
    return OsError("Cannot write to", temp_path_, errno ? errno : EIO);
  runs_.push_back({written_, n_});
  written_ += n_;
  n_ = 0;
  return Status::Ok();
}

Status KeySorter::Drain(const std::function<Status(const uint8_t* key, uint32_t recno)>& fn) {
  uint8_t key[8 * 32];
  uint32_t recno = 0;
  if (runs_.empty()) {
    Sort();
    for (size_t i = 0; i < n_; ++i) {
      Unpack(buf_ + i * words_, key, &recno);
      Status s = fn(key, recno);
      if (!s.ok()) return s;
    }
    n_ = 0;
    return Status::Ok();
  }
  // The remaining records become the last run and the buffer is freed, so the merge windows take
  // its memory.
  Status s = Spill();
  if (!s.ok()) return s;
  std::free(buf_);
  buf_ = nullptr;
  cap_ = n_ = 0;

  // Each run is read through a window of its own; the windows share what
  // the sort buffer had.
  const size_t rec_bytes = words_ * 8;
  // The windows together use half the sort buffer's record count, with at least 16 records each.
  // Example: 4,194,304 records and 8 runs give 262,144 per window.
  const size_t per_run = std::max<size_t>(16, limit_records_ / 2 / runs_.size());
  struct Reader {
    uint64_t next = 0, end = 0;  // records of the run still in the file
    std::vector<uint64_t> window;
    size_t at = 0, have = 0;
    const uint64_t* cur(size_t w) const { return window.data() + at * w; }
  };
  std::vector<Reader> readers(runs_.size());
  auto refill = [&](Reader& r) -> Status {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(per_run, r.end - r.next));
    r.window.resize(k * words_);
    if (k && !PreadAll(fd_, r.window.data(), k * rec_bytes, static_cast<off_t>(r.next * rec_bytes)))
      return OsError("Cannot read", temp_path_, errno ? errno : EIO);
    r.next += k;
    r.at = 0;
    r.have = k;
    return Status::Ok();
  };
  std::vector<size_t> heap;
  for (size_t i = 0; i < runs_.size(); ++i) {
    readers[i].next = runs_[i].begin;
    readers[i].end = runs_[i].begin + runs_[i].count;
    s = refill(readers[i]);
    if (!s.ok()) return s;
    if (readers[i].have) heap.push_back(i);
  }
  // A min-heap of runs by their current record.
  auto greater = [&](size_t a, size_t b) {
    // The std heap functions keep the greatest element on top; comparing with the arguments
    // reversed puts the run with the smallest current record there.
    return WordsLess(readers[b].cur(words_), readers[a].cur(words_), words_);
  };
  std::make_heap(heap.begin(), heap.end(), greater);
  while (!heap.empty()) {
    // pop_heap moves the smallest run to the back. Once its record is passed on and the run
    // advanced, it is pushed back, or dropped when its part of the file is exhausted.
    std::pop_heap(heap.begin(), heap.end(), greater);
    Reader& r = readers[heap.back()];
    Unpack(r.cur(words_), key, &recno);
    s = fn(key, recno);
    // A callback error stops the merge with records left unread.
    if (!s.ok()) return s;
    if (++r.at == r.have) {
      s = refill(r);
      if (!s.ok()) return s;
    }
    if (r.have == 0) {
      heap.pop_back();
    } else {
      std::push_heap(heap.begin(), heap.end(), greater);
    }
  }
  return Status::Ok();
}

}  // namespace tolmo::storage
