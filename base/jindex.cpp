#include "base/jindex.h"

#include "base/fatal.h"

namespace {

// Lines fatal_error reports for a cursor path that would grow past
// ji_max_depth: descending (searches, first, insertion, removal), stepping
// forward, stepping back.
constexpr int kLineDescend = 455;
constexpr int kLineNext = 477;
constexpr int kLinePrev = 483;

void push(ji_pos_t* pos, ji_link_t* element, int line) {
  if (pos->depth == ji_max_depth)
    fatal_error("base\\jindex", line, "ji_pos_t link stack overflow detected");
  pos->path[pos->depth++] = element;
}

ji_link_t* current(const ji_pos_t* pos) { return pos->path[pos->depth - 1]; }

// side -1 is the left link, +1 the right one.
ji_link_t*& child(ji_link_t* element, int side) {
  return side < 0 ? element->left : element->right;
}

int side_of(const ji_link_t* parent, const ji_link_t* element) {
  return parent->left == element ? -1 : 1;
}

// The link that points at path[i]: the root or a child link of path[i - 1].
ji_link_t** link_to(ji_pos_t* pos, int i) {
  if (i == 0) return pos->root;
  ji_link_t* parent = pos->path[i - 1];
  return &child(parent, side_of(parent, pos->path[i]));
}

void start(ji_pos_t* pos, ji_link_t** root) {
  pos->root = root;
  pos->depth = 0;
  pos->gap = -1;
}

// Walks down from the root, pushing each element and turning the way
// towards(element) says: -1 left, +1 right, 0 stop on it. Returns true when
// it stopped on an element; otherwise the cursor is at the gap it fell into.
template <class Towards>
bool search(ji_pos_t* pos, ji_link_t** root, Towards towards) {
  start(pos, root);
  for (ji_link_t* e = *root; e; e = child(e, pos->gap)) {
    push(pos, e, kLineDescend);
    pos->gap = towards(e);
    if (pos->gap == 0) return true;
  }
  return false;
}

// Pushes element and then follows its `side` links to the end; the cursor
// ends on the last element reached.
ji_link_t* descend(ji_pos_t* pos, ji_link_t* element, int side, int line) {
  for (; element; element = child(element, side)) push(pos, element, line);
  pos->gap = 0;
  return current(pos);
}

// Rotates the cursor's element above its parent; the cursor stays on it.
void rotate_up(ji_pos_t* pos) {
  const int d = pos->depth;
  ji_link_t* element = pos->path[d - 1];
  ji_link_t* parent = pos->path[d - 2];
  ji_link_t** link = link_to(pos, d - 2);
  const int side = side_of(parent, element);
  child(parent, side) = child(element, -side);
  child(element, -side) = parent;
  *link = element;
  pos->path[d - 2] = element;
  pos->depth = d - 1;
}

// The child a removed element sinks below: its only child, or the one with
// the smaller priority, which keeps the heap order above it.
ji_link_t* sink_target(const ji_link_t* element) {
  if (!element->left) return element->right;
  if (!element->right) return element->left;
  return ji_priority(element->right) < ji_priority(element->left) ? element->right : element->left;
}

// One in-order step towards side (+1 forward, -1 back).
ji_link_t* step(ji_pos_t* pos, int side, int line) {
  if (pos->depth == 0) return nullptr;
  ji_link_t* at = current(pos);
  // A gap on the near side of an element lies right next to it.
  if (pos->gap == -side) {
    pos->gap = 0;
    return at;
  }
  if (pos->gap == 0 && child(at, side)) return descend(pos, child(at, side), -side, line);
  // Nothing below on that side: the neighbour is the first ancestor reached
  // from its other side.
  for (int i = pos->depth - 1; i > 0; --i) {
    if (side_of(pos->path[i - 1], pos->path[i]) == -side) {
      pos->depth = i;
      pos->gap = 0;
      return pos->path[i - 1];
    }
  }
  pos->gap = side;  // past the end: the empty outer link of the last element
  return nullptr;
}

}  // namespace

int32_t ji_priority(const ji_link_t* element) {
  // A full-avalanche 64-bit mix of the address (splitmix64's finalizer), cut
  // to its low 32 bits. Elements often sit densely at low addresses, as a
  // Windows heap hands them out, with keys that rise along with their
  // addresses; their priorities must still look independent of that order.
  // Thomas Wang's 64-bit integer hash, a lighter mix, fails here in its low
  // bits: 100 000 elements 24 bytes apart from 0x30000 made a tree 143 levels
  // deep, far past what a cursor can hold.
  uint64_t z = reinterpret_cast<uintptr_t>(element);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  return static_cast<int32_t>(static_cast<uint32_t>(z));
}

ji_link_t* ji_find(ji_link_t** root, ji_compare_fn compare, const void* key, ji_pos_t* pos) {
  // Equal elements send the walk left, so the last one met is the leftmost.
  ji_link_t* found = nullptr;
  int found_depth = 0;
  search(pos, root, [&](ji_link_t* e) {
    const int c = compare(key, e);
    if (c == 0) {
      found = e;
      found_depth = pos->depth;
    }
    return c > 0 ? 1 : -1;
  });
  if (found) {
    pos->depth = found_depth;
    pos->gap = 0;
  }
  return found;
}

ji_link_t* ji_find_or_insert(ji_link_t** root, ji_compare_fn compare, const void* key,
                             ji_link_t* element) {
  ji_pos_t pos;
  if (ji_link_t* existing = ji_find(root, compare, key, &pos)) return existing;
  ji_insert_at(&pos, element);
  return nullptr;
}

bool ji_insert_at(ji_pos_t* pos, ji_link_t* element) {
  if (pos->gap == 0) return false;
  element->left = nullptr;
  element->right = nullptr;
  if (pos->depth == 0)
    *pos->root = element;
  else
    child(current(pos), pos->gap) = element;
  push(pos, element, kLineDescend);
  pos->gap = 0;
  // Ties stay below: rotating on equal priorities would gain nothing.
  const int32_t priority = ji_priority(element);
  while (pos->depth > 1 && priority < ji_priority(pos->path[pos->depth - 2])) rotate_up(pos);
  return true;
}

bool ji_locate(ji_link_t** root, ji_compare_fn compare, const void* key, const ji_link_t* element,
               ji_pos_t* pos) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(element);
  return search(pos, root, [&](ji_link_t* e) {
    const int c = compare(key, e);
    if (c != 0) return c < 0 ? -1 : 1;
    const uintptr_t other = reinterpret_cast<uintptr_t>(e);
    return address < other ? -1 : address > other ? 1 : 0;
  });
}

bool ji_remove_at(ji_pos_t* pos) {
  if (pos->gap != 0) return false;
  ji_link_t* element = current(pos);
  // Sink the element to a leaf; rotations keep the in-order sequence, so the
  // leaf's place is still the element's place between its neighbours.
  while (ji_link_t* below = sink_target(element)) {
    push(pos, below, kLineDescend);
    rotate_up(pos);
    push(pos, element, kLineDescend);
  }
  const int d = pos->depth;
  if (d == 1) {
    *pos->root = nullptr;
    pos->depth = 0;
    pos->gap = -1;
    return true;
  }
  ji_link_t* parent = pos->path[d - 2];
  pos->gap = side_of(parent, element);
  child(parent, pos->gap) = nullptr;
  pos->depth = d - 1;
  return true;
}

bool ji_remove(ji_link_t** root, ji_compare_fn compare, const void* key, ji_link_t* element) {
  ji_pos_t pos;
  return ji_locate(root, compare, key, element, &pos) && ji_remove_at(&pos);
}

ji_link_t* ji_first(ji_link_t** root, ji_pos_t* pos) {
  start(pos, root);
  if (!*root) return nullptr;
  return descend(pos, *root, -1, kLineDescend);
}

ji_link_t* ji_remove_first(ji_link_t** root) {
  ji_pos_t pos;
  ji_link_t* first = ji_first(root, &pos);
  if (first) ji_remove_at(&pos);
  return first;
}

ji_link_t* ji_next(ji_pos_t* pos) { return step(pos, 1, kLineNext); }

ji_link_t* ji_prev(ji_pos_t* pos) { return step(pos, -1, kLinePrev); }
