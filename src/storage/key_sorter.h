// Sorting the entries of an index tag (a key in comparison form and its
// record number) in bounded memory, for building tags at once.
//
// Each entry is packed into 64-bit words (the key's bytes, then the record
// number, big-endian, zero padded) so that comparing entries is comparing
// integers. When the buffer reaches its limit it is sorted and written as a
// run to a temporary file (unlinked at once, so nothing is left behind), and
// the runs are merged at the end; memory stays within the limit whatever the
// number of entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/status.h"

namespace tolmo::storage {

class KeySorter {
 public:
  static constexpr size_t kDefaultMemoryLimit = size_t{32} << 20;

  // Keys of `key_length` bytes; run files go into folder `temp_dir`.
  // `expected` entries (a hint) size the first buffer.
  KeySorter(int key_length, std::string temp_dir, size_t expected = 0,
            size_t memory_limit = kDefaultMemoryLimit);
  ~KeySorter();
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  // Adds an entry; fails only when a run cannot be written.
  Status Add(const uint8_t* key, uint32_t recno);

  // Calls fn(key, recno) for every entry in order of key, then record
  // number, and stops at the first failure it returns. Once only.
  Status Drain(const std::function<Status(const uint8_t* key, uint32_t recno)>& fn);

  size_t count() const { return total_; }
  uint32_t max_recno() const { return max_recno_; }
  // Runs written to the temporary file so far.
  size_t runs() const { return runs_.size(); }

 private:
  struct Run {
    uint64_t begin = 0;  // in records
    size_t count = 0;
  };

  void Sort();
  Status Spill();
  Status OpenTemp();
  void Unpack(const uint64_t* rec, uint8_t* key, uint32_t* recno) const;

  int kl_;
  size_t words_;  // per entry
  std::string temp_dir_;
  size_t limit_records_;
  uint64_t* buf_ = nullptr;  // malloc'd, not zero-filled
  size_t cap_ = 0, n_ = 0;
  size_t total_ = 0;
  uint32_t max_recno_ = 0;
  int fd_ = -1;
  std::string temp_path_;
  uint64_t written_ = 0;  // records in the temporary file
  std::vector<Run> runs_;
};

}  // namespace tolmo::storage
