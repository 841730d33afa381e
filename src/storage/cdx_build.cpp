// Building a tag at once from all its keys: sort, then write the leaves and
// the levels above bottom-up, after the end of the file.
#include "storage/cdx_impl.h"

#include <algorithm>
#include <cmath>

#include "storage/collation.h"
#include "storage/key_sorter.h"

namespace tolmo::storage {

using namespace cdx_detail;


int ProgressPercent(uint32_t recno, uint32_t total, int step, int steps) {
  if (total == 0 || steps <= 0) return 0;
  double v = (static_cast<double>(recno) / total * 100.0) / steps + (100.0 / steps) * (step - 1);
  return static_cast<int>(std::trunc(v));
}

namespace {

// Writes a tag's pages from its entries in order, in one pass after the end
// of the file: leaves packed as full as the compression allows, each level
// above filled up. A node is given its place when it is complete, so pages
// go out in file order; its right-hand link is set when its right sibling
// is placed (in the write buffer, or on disk once the buffer went out).
class TagPageWriter {
 public:
  // `collated`: a character tag, whose keys are padded with blanks.
  TagPageWriter(CdxFile::Impl& m, int key_length, bool collated, uint32_t max_recno, uint64_t first_page)
      : m_(m), kl_(key_length), next_(first_page), buf_off_(first_page) {
    t_.info.key_length = kl_;
    t_.collated = collated;
    t_.fill = t_.collated ? ' ' : 0;
    t_.root = kNone;
    nb_ = EntryBytes(kl_, max_recno);
    max_recno_ = max_recno;
    cap_ = (kCdxPageSize - kInteriorHeader) / (static_cast<size_t>(kl_) + 8);
    levels_.reserve(kMaxDepth);  // nodes are used by reference across levels
    levels_.emplace_back();
    Start(levels_[0], true);
  }

  // The next entry (key in comparison form), after all that came before.
  Status Add(const uint8_t* key, uint32_t recno) {
    Level& leaf = levels_[0];
    Page& p = leaf.node;
    const size_t n = p.n();
    size_t bytes = nb_ + StoredBytes(n ? p.key(n - 1) : nullptr, key, kl_, t_.fill);
    if (n && kLeafHeader + leaf.used + bytes > kCdxPageSize) {
      Status s = Complete(0);
      if (!s.ok()) return s;
      bytes = nb_ + StoredBytes(nullptr, key, kl_, t_.fill);
    }
    Append(p, key, recno, 0);
    leaf.used += bytes;
    return Status::Ok();
  }

  // Places the last node of every level; *root is the top one.
  Status Finish(uint32_t* root) {
    for (size_t l = 0; l < levels_.size(); ++l) {
      Level& lv = levels_[l];
      if (lv.done == 0 && l + 1 == levels_.size()) {
        // Alone on the top level: the root (an empty leaf for an empty tag).
        t_.root = static_cast<uint32_t>(next_);
        Status s = Place(l);
        if (!s.ok()) return s;
        break;
      }
      Status s = Complete(l);
      if (!s.ok()) return s;
    }
    Status s = FlushBuffer();
    if (!s.ok()) return s;
    *root = t_.root;
    return Status::Ok();
  }

  uint64_t end() const { return next_; }

 private:
  struct Level {
    Page node;
    uint32_t prev = kNone;  // the level's last placed node
    size_t done = 0;        // nodes placed
    size_t used = 0;        // leaf: entry and key bytes
  };

  void Start(Level& lv, bool leaf) {
    lv.node.kl = kl_;
    lv.node.leaf = leaf;
    lv.node.max_recno = max_recno_;
    lv.node.Resize(0, leaf ? 64 : cap_);
    lv.used = 0;
  }

  static void Append(Page& p, const uint8_t* key, uint32_t recno, uint32_t child) {
    const size_t i = p.n();
    p.Resize(i + 1, 32);
    std::memcpy(p.key(i), key, p.kl);
    p.rec(i) = recno;
    p.child(i) = child;
  }

  // Gives level l's node the next page, encodes it into the buffer and links
  // its left sibling to it.
  Status Place(size_t l) {
    Level& lv = levels_[l];
    Page& p = lv.node;
    if (next_ + kCdxPageSize > 0xFFFFFE00u)
      return Status::Error(ErrorKind::kInvalidArgument, "The index file " + m_.path + " would be too large");
    p.offset = static_cast<uint32_t>(next_);
    p.left = lv.prev;
    p.right = kNone;
    next_ += kCdxPageSize;
    const size_t at = buf_.size();
    buf_.resize(at + kCdxPageSize);
    if (!m_.Encode(t_, p, buf_.data() + at))
      return m_.Corrupt("page " + std::to_string(p.offset) + " overfull");
    if (lv.prev != kNone) {
      uint8_t link[4];
      PutLe32(link, p.offset);
      if (lv.prev >= buf_off_) {
        std::memcpy(buf_.data() + (lv.prev - buf_off_) + 8, link, 4);
      } else if (!m_.WriteAt(link, 4, static_cast<off_t>(lv.prev) + 8)) {
        return m_.IoError("Cannot write to");
      }
    }
    lv.prev = p.offset;
    ++lv.done;
    if (buf_.size() >= kBufferBytes) return FlushBuffer();
    return Status::Ok();
  }

  // Places level l's full node and hands its last entry to the level above.
  Status Complete(size_t l) {
    Status s = Place(l);
    if (!s.ok()) return s;
    if (l + 1 == levels_.size()) {
      levels_.emplace_back();
      Start(levels_.back(), false);
    }
    Page& p = levels_[l].node;
    const size_t last = p.n() - 1;
    Page& up = levels_[l + 1].node;
    if (up.n() == cap_) {
      // Keep the entry: completing the level above reuses nothing of p.
      s = Complete(l + 1);
      if (!s.ok()) return s;
    }
    Append(levels_[l + 1].node, p.key(last), p.rec(last), p.offset);
    Start(levels_[l], l == 0);
    return Status::Ok();
  }

  Status FlushBuffer() {
    if (buf_.empty()) return Status::Ok();
    if (!m_.WriteAt(buf_.data(), buf_.size(), static_cast<off_t>(buf_off_))) return m_.IoError("Cannot write to");
    buf_off_ += buf_.size();
    buf_.clear();
    return Status::Ok();
  }

  static constexpr size_t kBufferBytes = size_t{1} << 20;

  CdxFile::Impl& m_;
  const int kl_;
  TagState t_;
  int nb_ = 3;
  uint32_t max_recno_ = 0;
  size_t cap_ = 0;
  uint64_t next_;     // where the next page goes
  uint64_t buf_off_;  // file position of buf_
  std::vector<uint8_t> buf_;
  std::vector<Level> levels_;
};

}  // namespace

// Writes a tag's header and pages from its sorted entries, after the end of
// the file.
Status CdxFile::Impl::WriteTag(const CdxTagSpec& tag_spec, KeySorter& sorted, uint32_t max_recno,
                               uint32_t* header_offset) {
  const uint64_t header = file_size;
  TagPageWriter writer(*this, tag_spec.key_length, tag_spec.type == KeyType::kCharacter,
                       std::max(max_recno, sorted.max_recno()), header + kHeaderSize);
  Status s = sorted.Drain([&](const uint8_t* key, uint32_t recno) { return writer.Add(key, recno); });
  uint32_t root = 0;
  if (s.ok()) s = writer.Finish(&root);
  if (!s.ok()) return s;

  uint8_t h[kHeaderSize] = {};
  PutLe32(h, root);
  PutLe16(h + kHeaderKeyLength, static_cast<uint16_t>(tag_spec.key_length));
  h[kHeaderOptions] = kTagOptions;
  h[kHeaderSignature] = kSignature;
  PutLe16(h + kHeaderTotalLength, kHeaderSize);
  PutLe16(h + kHeaderPageLength, kCdxPageSize);
  const uint16_t key_len = static_cast<uint16_t>(tag_spec.expression.size() + 1);
  PutLe16(h + kHeaderForPos, key_len);  // FOR expression: empty, after the key
  PutLe16(h + kHeaderForLength, 1);
  PutLe16(h + kHeaderKeyPos, 0);
  PutLe16(h + kHeaderKeyExprLength, key_len);
  std::memcpy(h + kHeaderPool, tag_spec.expression.data(), tag_spec.expression.size());
  if (!WriteAt(h, kHeaderSize, static_cast<off_t>(header))) return IoError("Cannot write to");
  file_size = writer.end();
  *header_offset = static_cast<uint32_t>(header);
  return Status::Ok();
}

Status CdxFile::AddTag(const CdxTagSpec& tag_spec, std::string_view keys,
                       const std::vector<uint32_t>& recnos, uint32_t max_recno) {
  const size_t kl = static_cast<size_t>(std::max(tag_spec.key_length, 0));
  if (keys.size() != recnos.size() * kl)
    return Status::Error(ErrorKind::kInvalidArgument, "Keys and record numbers do not match");
  return AddTag(tag_spec, max_recno, [&](const KeySink& add) {
    for (size_t i = 0; i < recnos.size(); ++i) add(keys.data() + i * kl, recnos[i]);
    return Status::Ok();
  }, recnos.size());
}

Status CdxFile::AddTag(const CdxTagSpec& tag_spec, uint32_t max_recno,
                       const std::function<Status(const KeySink& add)>& produce, size_t expected) {
  Impl& m = *impl_;
  std::string name = UpperAscii(tag_spec.name);
  bool name_ok = !name.empty() && name.size() <= kTagNameLength && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name)
    name_ok = name_ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  if (!name_ok)
    return Status::Error(ErrorKind::kInvalidArgument, "Bad tag name \"" + tag_spec.name + "\" for " + m.path);
  if (FindTag(name) >= 0)
    return Status::Error(ErrorKind::kInvalidArgument, "The index file " + m.path +
                                                          " already has a tag " + name);
  const int kl = tag_spec.key_length;
  if (kl < 1 || kl > kCdxMaxKeyLength ||
      (tag_spec.type != KeyType::kCharacter && kl != kNumericKeyLength))
    return Status::Error(ErrorKind::kInvalidArgument, "Bad key length for tag " + name);
  if (tag_spec.expression.empty() || tag_spec.expression.size() + 2 > 512 ||
      tag_spec.expression.find('\0') != std::string::npos)
    return Status::Error(ErrorKind::kInvalidArgument, "Bad key expression for tag " + name);

  // Keys in comparison form, sorted with their record numbers in bounded
  // memory (runs beyond it go to a temporary file beside the bag).
  const bool collated = tag_spec.type == KeyType::kCharacter;
  std::string dir = m.path;
  const size_t slash = dir.find_last_of('/');
  dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash ? slash : 1);
  KeySorter sorter(kl, dir, expected);
  Status failure;
  uint8_t sort_key[kCdxMaxKeyLength];
  Status s = produce([&](const char* key, uint32_t recno) {
    if (!failure.ok()) return;
    std::memcpy(sort_key, key, static_cast<size_t>(kl));
    if (collated) BytesToWeights(sort_key, static_cast<size_t>(kl));
    failure = sorter.Add(sort_key, recno);
  });
  if (s.ok()) s = failure;
  if (!s.ok()) return s;

  s = m.Begin();
  if (!s.ok()) return s;
  uint32_t header = 0;
  s = m.WriteTag(tag_spec, sorter, max_recno, &header);
  if (s.ok()) {
    std::string dkey = name;
    dkey.resize(kTagNameLength, ' ');
    bool changed;
    s = m.InsertKey(-1, reinterpret_cast<const uint8_t*>(dkey.data()), header, &changed);
    m.update_changed = true;
  }
  if (s.ok()) {
    TagState t;
    t.index = static_cast<int>(m.tags.size());
    t.info.name = name;
    t.info.expression = tag_spec.expression;
    t.info.key_length = kl;
    t.info.header_offset = header;
    t.type = tag_spec.type;
    t.collated = tag_spec.type == KeyType::kCharacter;
    t.fill = t.collated ? ' ' : 0;
    t.root_known = false;
    m.tags.push_back(std::move(t));
  }
  return m.End(s);
}


}  // namespace tolmo::storage
