// Building a tag at once from all its keys: sort, then write the leaves and
// the levels above bottom-up, after the end of the file.
#include "storage/cdx_impl.h"

#include <algorithm>
#include <cmath>

#include "storage/collation.h"

namespace tolmo::storage {

using namespace cdx_detail;


int ProgressPercent(uint32_t recno, uint32_t total, int step, int steps) {
  if (total == 0 || steps <= 0) return 0;
  double v = (static_cast<double>(recno) / total * 100.0) / steps + (100.0 / steps) * (step - 1);
  return static_cast<int>(std::trunc(v));
}

// Writes a whole tag from sorted entries, after the end of the file.
Status CdxFile::Impl::WriteTag(const CdxTagSpec& tag_spec, const std::string& sorted, size_t count,
                uint32_t max_recno, uint32_t* header_offset) {
  const int kl = tag_spec.key_length;
  const size_t w = static_cast<size_t>(kl) + 4;
  const uint8_t fill = tag_spec.type == KeyType::kCharacter ? ' ' : 0;
  const bool collated = tag_spec.type == KeyType::kCharacter;
  const int nb = EntryBytes(kl, max_recno);
  auto key_at = [&](size_t i) { return reinterpret_cast<const uint8_t*>(sorted.data()) + i * w; };
  auto recno_at = [&](size_t i) { return Be32(key_at(i) + kl); };

  // Leaves: as full as they go.
  std::vector<size_t> starts;
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    bool first = starts.empty() || used == 0;
    size_t bytes = nb + StoredBytes(first ? nullptr : key_at(i - 1), key_at(i), kl, fill);
    if (!first && kLeafHeader + used + bytes > kCdxPageSize - kBuildSlack) {
      first = true;
      bytes = nb + StoredBytes(nullptr, key_at(i), kl, fill);
    }
    if (first) {
      starts.push_back(i);
      used = 0;
    }
    used += bytes;
  }
  if (starts.empty()) starts.push_back(0);  // an empty tag is one empty leaf
  starts.push_back(count);
  const size_t leaves = starts.size() - 1;

  // Upper levels, each node filled up, until one node is left.
  const size_t cap = (kCdxPageSize - kInteriorHeader) / (static_cast<size_t>(kl) + 8);
  std::vector<size_t> level_sizes;
  for (size_t m = leaves; m > 1;) {
    m = (m + cap - 1) / cap;
    level_sizes.push_back(m);
  }
  size_t pages = leaves;
  for (size_t m : level_sizes) pages += m;

  const uint64_t header = file_size;
  const uint64_t first_page = header + kHeaderSize;
  if (first_page + pages * kCdxPageSize > 0xFFFFFE00u)
    return Status::Error(ErrorKind::kInvalidArgument, "The index file " + path + " would be too large");
  std::string out((kHeaderSize + pages * kCdxPageSize), '\0');
  uint8_t* base = reinterpret_cast<uint8_t*>(out.data());

  TagState t;
  t.info.key_length = kl;
  t.collated = collated;
  t.fill = fill;
  t.root = static_cast<uint32_t>(first_page + (pages - 1) * kCdxPageSize);

  // Encode leaves through a scratch page.
  Page p;
  p.kl = kl;
  p.leaf = true;
  for (size_t l = 0; l < leaves; ++l) {
    size_t a = starts[l], b = starts[l + 1];
    p.offset = static_cast<uint32_t>(first_page + l * kCdxPageSize);
    p.left = l ? p.offset - kCdxPageSize : kNone;
    p.right = l + 1 < leaves ? p.offset + kCdxPageSize : kNone;
    p.Resize(b - a);
    for (size_t i = a; i < b; ++i) {
      std::memcpy(p.key(i - a), key_at(i), kl);
      p.rec(i - a) = recno_at(i);
    }
    p.max_recno = max_recno;
    Encode(t, p, base + kHeaderSize + l * kCdxPageSize);
  }
  // Interior levels: entry = last key of the child.
  struct Child {
    size_t last;  // index of the child's last entry in `sorted`
    uint32_t offset;
  };
  std::vector<Child> children;
  for (size_t l = 0; l < leaves; ++l)
    if (starts[l + 1] > starts[l])
      children.push_back({starts[l + 1] - 1, static_cast<uint32_t>(first_page + l * kCdxPageSize)});
  size_t next_page = leaves;
  for (size_t m : level_sizes) {
    std::vector<Child> parents;
    p.leaf = false;
    for (size_t k = 0; k < m; ++k) {
      size_t a = k * cap, b = std::min(children.size(), a + cap);
      p.offset = static_cast<uint32_t>(first_page + (next_page + k) * kCdxPageSize);
      p.left = k ? p.offset - kCdxPageSize : kNone;
      p.right = k + 1 < m ? p.offset + kCdxPageSize : kNone;
      p.Resize(b - a);
      for (size_t i = a; i < b; ++i) {
        std::memcpy(p.key(i - a), key_at(children[i].last), kl);
        p.rec(i - a) = recno_at(children[i].last);
        p.child(i - a) = children[i].offset;
      }
      Encode(t, p, base + kHeaderSize + (next_page + k) * kCdxPageSize);
      parents.push_back({children[b - 1].last, p.offset});
    }
    next_page += m;
    children = std::move(parents);
  }

  // The tag header.
  uint8_t* h = base;
  PutLe32(h, t.root);
  PutLe16(h + kHeaderKeyLength, static_cast<uint16_t>(kl));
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

  if (!PwriteAll(fd, out.data(), out.size(), static_cast<off_t>(header)))
    return IoError("Cannot write to");
  file_size = header + out.size();
  *header_offset = static_cast<uint32_t>(header);
  return Status::Ok();
}


Status CdxFile::AddTag(const CdxTagSpec& tag_spec, std::string_view keys,
                       const std::vector<uint32_t>& recnos, uint32_t max_recno) {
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
  const size_t count = recnos.size();
  if (keys.size() != count * static_cast<size_t>(kl))
    return Status::Error(ErrorKind::kInvalidArgument, "Keys and record numbers do not match");
  for (uint32_t r : recnos) max_recno = std::max(max_recno, r);

  // Entries as comparison-form key + big-endian record number, so one memcmp
  // orders them; sorted through (8-byte prefix, index) pairs.
  const size_t w = static_cast<size_t>(kl) + 4;
  std::string entries(count * w, '\0');
  for (size_t i = 0; i < count; ++i) {
    uint8_t* e = reinterpret_cast<uint8_t*>(entries.data()) + i * w;
    std::memcpy(e, keys.data() + i * kl, kl);
    if (tag_spec.type == KeyType::kCharacter) BytesToWeights(e, kl);
    PutBe32(e + kl, recnos[i]);
  }
  struct Item {
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<Item> items(count);
  const uint8_t* eb = reinterpret_cast<const uint8_t*>(entries.data());
  for (size_t i = 0; i < count; ++i) {
    uint64_t v = 0;
    const uint8_t* e = eb + i * w;
    for (size_t k = 0; k < 8; ++k) v = (v << 8) | (k < w ? e[k] : 0);
    items[i] = {v, static_cast<uint32_t>(i)};
  }
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (w <= 8) return false;
    return std::memcmp(eb + a.index * w + 8, eb + b.index * w + 8, w - 8) < 0;
  });
  std::string sorted(count * w, '\0');
  for (size_t i = 0; i < count; ++i)
    std::memcpy(sorted.data() + i * w, eb + static_cast<size_t>(items[i].index) * w, w);
  std::vector<Item>().swap(items);
  std::string().swap(entries);

  Status s = m.Begin();
  if (!s.ok()) return s;
  uint32_t header = 0;
  s = m.WriteTag(tag_spec, sorted, count, max_recno, &header);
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
