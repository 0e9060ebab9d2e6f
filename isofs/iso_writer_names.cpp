// Identifiers of the image writer's two trees. Joliet records the real name
// in big-endian UTF-16 with ";1" after file names (so that a name which
// itself ends in ";digits" survives readers that drop a version suffix).
// The primary tree records 8.3 names of upper-case letters, digits and "_";
// a name that another entry of the directory already took gets a number at
// the end of its base. Names are given in Joliet order, so the numbering
// does not depend on the order in which entries were added.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "base/str.h"
#include "base/utf.h"
#include "isofs/iso_writer_tree.h"

namespace IsoFs {

namespace {

constexpr size_t kBaseMax = 8, kExtMax = 3;

bool valid_name(const char* name) {
  if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return !std::strpbrk(name, "/\\");
}

char d_char(uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') return char(cp - 'a' + 'A');
  if ((cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) return char(cp);
  return '_';
}

// Maps code points of text[0..n) to d-characters, at most max of them.
size_t d_chars(const char* text, size_t n, char* out, size_t max) {
  size_t len = 0;
  while (n > 0 && len < max) {
    uint32_t cp;
    const size_t used = utf::decode8(text, n, &cp);
    if (used == 0) break;
    out[len++] = d_char(cp);
    text += used;
    n -= used;
  }
  return len;
}

uint32_t joliet_id(kv_mp_c* pool, IsoNode* node) {
  if (!valid_name(node->name)) return werr::invalid_name;
  const size_t units = utf8_to_utf16(nullptr, 0, node->name);
  if (units > kJolietNameUnits) return werr::invalid_name;
  char16_t wide[kJolietNameUnits + 3];
  utf8_to_utf16(wide, kJolietNameUnits + 1, node->name);
  size_t total = units;
  if (!node->directory) {
    wide[total++] = u';';
    wide[total++] = u'1';
  }
  uint8_t* id = static_cast<uint8_t*>(pool->alloc(2 * total));
  if (!id) return werr::out_of_memory;
  for (size_t i = 0; i < total; ++i) {
    id[2 * i] = uint8_t(wide[i] >> 8);
    id[2 * i + 1] = uint8_t(wide[i]);
  }
  node->id[kJolietTree] = id;
  node->id_len[kJolietTree] = uint8_t(2 * total);
  return werr::ok;
}

// The name as readers show it: the identifier without ";1" and without the
// dot of an empty extension.
size_t shown_length(const IsoNode* node) {
  size_t len = node->id_len[kPrimaryTree];
  if (!node->directory) len -= 2;
  if (len > 0 && node->id[kPrimaryTree][len - 1] == '.') --len;
  return len;
}

bool taken(IsoNode* const* done, size_t count, const char* shown, size_t len) {
  for (size_t i = 0; i < count; ++i)
    if (shown_length(done[i]) == len && std::memcmp(done[i]->id[kPrimaryTree], shown, len) == 0) return true;
  return false;
}

uint32_t primary_id(kv_mp_c* pool, IsoNode* node, IsoNode* const* done, size_t count) {
  const char* name = node->name;
  const size_t n = str_len(name);
  const char* dot = node->directory ? nullptr : std::strrchr(name, '.');
  if (dot == name) dot = nullptr;
  char base[kBaseMax + 1], ext[kExtMax + 1];
  size_t base_len = d_chars(name, dot ? size_t(dot - name) : n, base, kBaseMax);
  const size_t ext_len = dot ? d_chars(dot + 1, n - size_t(dot + 1 - name), ext, kExtMax) : 0;
  if (base_len == 0) base[base_len++] = '_';

  char shown[kPrimaryIdMax + 1];
  size_t len = 0;
  for (uint32_t k = 0;; ++k) {
    char number[12] = "";
    const size_t digits = k ? size_t(std::snprintf(number, sizeof number, "%u", k)) : 0;
    const size_t keep = base_len + digits <= kBaseMax ? base_len : kBaseMax - digits;
    std::memcpy(shown, base, keep);
    std::memcpy(shown + keep, number, digits);
    len = keep + digits;
    if (ext_len) {
      shown[len++] = '.';
      std::memcpy(shown + len, ext, ext_len);
      len += ext_len;
    }
    if (!taken(done, count, shown, len)) break;
  }
  if (!node->directory) {
    if (!ext_len) shown[len++] = '.';
    shown[len++] = ';';
    shown[len++] = '1';
  }
  uint8_t* id = static_cast<uint8_t*>(pool->alloc(len));
  if (!id) return werr::out_of_memory;
  std::memcpy(id, shown, len);
  node->id[kPrimaryTree] = id;
  node->id_len[kPrimaryTree] = uint8_t(len);
  return werr::ok;
}

void sort_by_id(IsoNode** nodes, size_t count, int tree) {
  std::sort(nodes, nodes + count, [tree](const IsoNode* a, const IsoNode* b) {
    const size_t n = std::min(a->id_len[tree], b->id_len[tree]);
    const int c = std::memcmp(a->id[tree], b->id[tree], n);
    return c ? c < 0 : a->id_len[tree] < b->id_len[tree];
  });
}

bool same_id(const IsoNode* a, const IsoNode* b, int tree) {
  return a->id_len[tree] == b->id_len[tree] && std::memcmp(a->id[tree], b->id[tree], a->id_len[tree]) == 0;
}

}  // namespace

uint32_t name_children(kv_mp_c* pool, IsoNode* dir) {
  const size_t count = dir->child_count;
  IsoNode** joliet = static_cast<IsoNode**>(pool->alloc(sizeof(IsoNode*) * (count + 1)));
  IsoNode** primary = static_cast<IsoNode**>(pool->alloc(sizeof(IsoNode*) * (count + 1)));
  if (!joliet || !primary) return werr::out_of_memory;
  size_t i = 0;
  for (IsoNode* child = dir->first_child; child; child = child->next_sibling) {
    if (uint32_t status = joliet_id(pool, child)) return status;
    joliet[i++] = child;
  }
  sort_by_id(joliet, count, kJolietTree);
  for (i = 0; i < count; ++i) {
    if (i > 0 && same_id(joliet[i - 1], joliet[i], kJolietTree)) return werr::invalid_name;
    if (uint32_t status = primary_id(pool, joliet[i], primary, i)) return status;
    primary[i] = joliet[i];
  }
  sort_by_id(primary, count, kPrimaryTree);
  dir->sorted[kJolietTree] = joliet;
  dir->sorted[kPrimaryTree] = primary;
  return werr::ok;
}

size_t primary_label(const char* label, char* out) { return d_chars(label, str_len(label), out, 32); }

}  // namespace IsoFs
