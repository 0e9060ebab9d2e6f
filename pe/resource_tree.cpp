/*
 * Converts between a PE image's resource directory and a flat list of records, each holding a
 * type, a name, a language and bytes. Reading walks the three directory levels recursively from
 * the directory's file offset. Each offset is checked against the directory size, a single entry
 * budget covers the whole walk, and each leaf's data is copied through its RVA. Writing sorts the
 * list into a node_t tree and then works in two passes. The first gives offsets to directories
 * (breadth-first), to the distinct name strings, to the data entries and to the 8-aligned data;
 * the second fills a zeroed buffer. set_resource keeps one record per type, name and language.
 */
#include "pe/resource_tree.h"

#include <algorithm>
#include <functional>
#include <map>

#include "base/errors.h"

namespace pe {

namespace {

// In an entry's first word this bit marks a name offset; in its second word it marks a
// subdirectory rather than a data entry.
constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr int kLevels = 3;  // type, name, language

// A crafted tree can point many entries at one directory; the walk stops
// after this many entries in all.
constexpr uint32_t kEntryBudget = 1 << 16;

// The walk passes the reader by reference, so budget is one count for the whole walk. Offsets are
// relative to base and must stay below size.
struct reader_t {
  const image_t& image;
  uint32_t base;  // file offset of the resource section's start
  uint32_t size;  // bytes of the resource directory
  uint32_t budget;
};

// With the high bit clear, the id is the field's low 16 bits. With it set, the rest is an offset
// to a 16-bit length followed by that many UTF-16 units; a length of 3 at offset at needs 8 bytes
// before size.
bool read_id(const reader_t& r, uint32_t field, resource_id_t* id) {
  if (!(field & kSubdirectory)) {
    *id = resource_number(uint16_t(field));
    return true;
  }
  const uint32_t at = field & ~kSubdirectory;
  // Testing at > size first keeps size - at from wrapping.
  if (at > r.size || r.size - at < 2) return false;
  const uint8_t* p = r.image.data + r.base + at;
  const uint32_t length = rd16(p);
  // Dividing the remaining bytes, rather than multiplying length, keeps the test free of overflow.
  if ((r.size - at - 2) / 2 < length) return false;
  id->is_name = true;
  id->name.clear();
  for (uint32_t i = 0; i < length; ++i) id->name.push_back(char16_t(rd16(p + 2 + 2 * i)));
  return true;
}

// A data entry is 16 bytes: the data RVA at 0, the length at 4 and the code page at 8. The bytes
// are copied from the file offset that rva_to_offset gives for that RVA and length.
bool read_data(const reader_t& r, uint32_t at, resource_t* res) {
  if (at > r.size || r.size - at < 16) return false;
  const uint8_t* e = r.image.data + r.base + at;
  uint32_t offset;
  const uint32_t length = rd32(e + 4);
  if (!rva_to_offset(r.image, rd32(e), length, &offset)) return false;
  res->code_page = rd32(e + 8);
  res->bytes.assign(r.image.data + offset, r.image.data + offset + length);
  return true;
}

// A directory is a 16-byte header followed by 8-byte entries. path holds the ids of the enclosing
// levels and is copied into out at each leaf.
bool read_directory(reader_t& r, uint32_t at, int level, resource_t* path, resource_list_t* out) {
  if (at > r.size || r.size - at < 16) return false;
  const uint8_t* d = r.image.data + r.base + at;
  // The named count at 12 plus the numbered count at 14, at most 131070.
  const uint32_t count = uint32_t(rd16(d + 12)) + rd16(d + 14);
  if ((r.size - at - 16) / 8 < count) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // Every entry read anywhere costs one unit, so re-entering shared directories fails after
    // 65536 entries.
    if (r.budget-- == 0) return false;
    const uint8_t* e = d + 16 + 8 * i;
    resource_id_t id;
    if (!read_id(r, rd32(e), &id)) return false;
    const uint32_t target = rd32(e + 4);
    const bool is_dir = (target & kSubdirectory) != 0;
    // Because each level must point the expected way, an offset looping back to an upper directory
    // fails by level 2 instead of recursing.
    if (is_dir != (level < kLevels - 1)) return false;  // the tree has exactly three levels
    if (level == 0) path->type = id;
    if (level == 1) path->name = id;
    if (level == 2) {
      path->language = id.number;
      if (!read_data(r, target, path)) return false;
      out->push_back(*path);
    } else if (!read_directory(r, target & ~kSubdirectory, level + 1, path, out)) {
      return false;
    }
  }
  return true;
}

// Names compare by UTF-16 code units and numbers numerically.
bool id_less(const resource_id_t& a, const resource_id_t& b) {
  if (a.is_name != b.is_name) return a.is_name;  // named entries come first
  return a.is_name ? a.name < b.name : a.number < b.number;
}

bool id_equal(const resource_id_t& a, const resource_id_t& b) {
  return a.is_name == b.is_name && (a.is_name ? a.name == b.name : a.number == b.number);
}

// One directory level under construction.
struct node_t {
  resource_id_t id;
  const resource_t* leaf = nullptr;
  std::vector<node_t> children;
  uint32_t offset = 0;  // of its directory (inner) or data entry (leaf)
};

node_t make_node(const resource_id_t& id, const resource_t* leaf = nullptr) {
  node_t n;
  n.id = id;
  n.leaf = leaf;
  return n;
}

// After sorting, records with equal type sit together, and so do those with equal name within a
// type. Comparing with the last child is therefore enough to give each distinct type and name one
// node. Each record becomes a leaf keyed by its language, and duplicates stay as separate leaves.
node_t build_tree(const resource_list_t& list) {
  std::vector<const resource_t*> sorted;
  for (const auto& r : list) sorted.push_back(&r);
  std::sort(sorted.begin(), sorted.end(), [](const resource_t* a, const resource_t* b) {
    if (!id_equal(a->type, b->type)) return id_less(a->type, b->type);
    if (!id_equal(a->name, b->name)) return id_less(a->name, b->name);
    if (a->language != b->language) return a->language < b->language;
    return std::less<const resource_t*>()(a, b);  // list order among equals
  });
  node_t root;
  for (const resource_t* r : sorted) {
    if (root.children.empty() || !id_equal(root.children.back().id, r->type)) root.children.push_back(make_node(r->type));
    node_t& type = root.children.back();
    if (type.children.empty() || !id_equal(type.children.back().id, r->name)) type.children.push_back(make_node(r->name));
    type.children.back().children.push_back(make_node(resource_number(r->language), r));
  }
  return root;
}

void put16(std::vector<uint8_t>* out, size_t at, uint16_t v) { wr16(out->data() + at, v); }
void put32(std::vector<uint8_t>* out, size_t at, uint32_t v) { wr32(out->data() + at, v); }

// Rounds up to a multiple of a: align(21, 8) is 24 and align(24, 8) is 24.
uint32_t align(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

}  // namespace

resource_id_t resource_number(uint16_t number) {
  resource_id_t id;
  id.number = number;
  return id;
}

resource_id_t resource_name(const char* name) {
  resource_id_t id;
  id.is_name = true;
  for (const char* p = name; *p; ++p) {
    const char c = *p;
    id.name.push_back(char16_t(c >= 'a' && c <= 'z' ? c - 32 : static_cast<unsigned char>(c)));
  }
  return id;
}

// An absent directory (RVA and size both 0) gives an empty list. On a malformed tree, out keeps
// the records read before the failure.
uint32_t read_resources(const image_t& image, resource_list_t* out) {
  out->clear();
  uint32_t rva, size, base;
  directory(image, kDirResources, &rva, &size);
  if (rva == 0 && size == 0) return werr::ok;
  if (!rva_to_offset(image, rva, size, &base)) return werr::bad_format;
  reader_t r{image, base, size, kEntryBudget};
  resource_t path;
  return read_directory(r, 0, 0, &path, out) ? werr::ok : werr::bad_format;
}

// Replacement keeps the record's place in the list; a new record goes last.
void set_resource(resource_list_t* list, resource_t resource) {
  for (auto& r : *list)
    if (id_equal(r.type, resource.type) && id_equal(r.name, resource.name) && r.language == resource.language) {
      r = std::move(resource);
      return;
    }
  list->push_back(std::move(resource));
}

std::vector<uint8_t> build_resource_section(const resource_list_t& list, uint32_t section_rva) {
  node_t root = build_tree(list);
  // Pass 1: offsets. Directories breadth-first, then strings, data entries, data.
  std::vector<node_t*> dirs{&root};
  // Index-based because dirs grows during the loop; the result is the root, then the type
  // directories, then the name directories.
  for (size_t i = 0; i < dirs.size(); ++i)
    for (auto& c : dirs[i]->children)
      if (!c.leaf) dirs.push_back(&c);
  uint32_t at = 0;
  for (node_t* d : dirs) {
    d->offset = at;
    // A root with two types takes 16 + 2 * 8 = 32 bytes.
    at += 16 + 8 * uint32_t(d->children.size());
  }
  // The map stores each distinct name once, at the offset of its first use.
  std::map<std::u16string, uint32_t> strings;
  for (node_t* d : dirs)
    for (auto& c : d->children)
      if (c.id.is_name && !strings.count(c.id.name)) {
        strings[c.id.name] = at;
        at += 2 + 2 * uint32_t(c.id.name.size());
      }
  // Keeps the data entries 8-aligned after names of odd length.
  at = align(at, 8);
  std::vector<node_t*> leaves;
  for (node_t* d : dirs)
    for (auto& c : d->children)
      if (c.leaf) leaves.push_back(&c);
  for (node_t* l : leaves) {
    l->offset = at;
    at += 16;
  }
  std::vector<uint32_t> data_at;
  for (node_t* l : leaves) {
    data_at.push_back(at);
    // Data of 5 bytes at 0x100 puts the next item at 0x108.
    at = align(at + uint32_t(l->leaf->bytes.size()), 8);
  }
  // Pass 2: bytes.
  std::vector<uint8_t> out(at, 0);
  for (node_t* d : dirs) {
    uint16_t named = 0;
    for (auto& c : d->children) named += c.id.is_name;
    // The sort puts named children first, so these counts match the order of the entries.
    put16(&out, d->offset + 12, named);
    put16(&out, d->offset + 14, uint16_t(d->children.size() - named));
    uint32_t e = d->offset + 16;
    for (auto& c : d->children) {
      put32(&out, e, c.id.is_name ? (kSubdirectory | strings[c.id.name]) : c.id.number);
      put32(&out, e + 4, c.leaf ? c.offset : (kSubdirectory | c.offset));
      e += 8;
    }
  }
  for (const auto& [name, offset] : strings) {
    put16(&out, offset, uint16_t(name.size()));
    for (size_t i = 0; i < name.size(); ++i) put16(&out, offset + 2 + 2 * i, uint16_t(name[i]));
  }
  for (size_t i = 0; i < leaves.size(); ++i) {
    const resource_t& r = *leaves[i]->leaf;
    // The data entry holds an RVA: for a section at 0x5000 and data at 0x1A8, it holds 0x51A8.
    put32(&out, leaves[i]->offset, section_rva + data_at[i]);
    put32(&out, leaves[i]->offset + 4, uint32_t(r.bytes.size()));
    put32(&out, leaves[i]->offset + 8, r.code_page);
    std::copy(r.bytes.begin(), r.bytes.end(), out.begin() + data_at[i]);
  }
  return out;
}

}  // namespace pe
