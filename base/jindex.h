// The ordered index: an intrusive search tree that never allocates. Each
// element embeds a ji_link_t as its first member; the index itself is just a
// root pointer (null when empty). Balance comes from treap rotations whose
// priorities are a hash of each element's address, so nothing extra is stored
// per element and the same addresses always give the same shape.
//
// There are no parent links: every walk goes through a position cursor that
// keeps the path from the root on the caller's stack. A cursor is either on an
// element or at a gap, the empty child link where a searched key would be
// inserted. A cursor stays valid only while the index changes through it
// alone. A path longer than ji_max_depth elements ends the process through
// fatal_error; with address-hash priorities no realistic table comes near it.
//
// Elements with equal keys may share one index. They are kept in address
// order (lower address first), which is what lets ji_locate tell them apart;
// to add such an element, ji_locate it and ji_insert_at the gap it leaves.
//
// The index has no lock: its owner serialises all operations on it.
#pragma once
#include <cstdint>

struct ji_link_t {
  ji_link_t* left;
  ji_link_t* right;
};

constexpr int ji_max_depth = 58;

struct ji_pos_t {
  ji_link_t** root;  // the index the cursor walks
  int depth;         // elements on the path
  // 0 when the cursor is on path[depth - 1]; otherwise the cursor is at the
  // empty left (-1) or right (+1) link of path[depth - 1], or at the root
  // link of an empty index (depth 0).
  int gap;
  ji_link_t* path[ji_max_depth];
};

// (caller's key, element) -> negative when the key sorts before the element,
// 0 when equal, positive when after.
using ji_compare_fn = int (*)(const void* key, const ji_link_t* element);

// The element's priority, a hash of its address compared as a signed number:
// the tree is a min-heap on it.
int32_t ji_priority(const ji_link_t* element);

// The leftmost element equal to key, or null. The cursor is on that element,
// or at the gap where key would be inserted (before any equal elements).
ji_link_t* ji_find(ji_link_t** root, ji_compare_fn compare, const void* key, ji_pos_t* pos);

// The existing element equal to key, or null after element has been inserted.
ji_link_t* ji_find_or_insert(ji_link_t** root, ji_compare_fn compare, const void* key,
                             ji_link_t* element);

// Links element in at the cursor's gap and rotates it into place; the cursor
// ends on the element. Returns false, changing nothing, when the cursor is on
// an element rather than at a gap.
bool ji_insert_at(ji_pos_t* pos, ji_link_t* element);

// True when that very element (whose key is key) is in the index; the cursor
// is then on it. Otherwise the cursor is at the gap where it belongs.
bool ji_locate(ji_link_t** root, ji_compare_fn compare, const void* key, const ji_link_t* element,
               ji_pos_t* pos);

// Unlinks the element the cursor is on and leaves the cursor at the gap it
// left behind, so ji_next and ji_prev step to its neighbours. Returns false,
// changing nothing, when the cursor is at a gap.
bool ji_remove_at(ji_pos_t* pos);

// ji_locate, then ji_remove_at; false when the element is not in the index.
bool ji_remove(ji_link_t** root, ji_compare_fn compare, const void* key, ji_link_t* element);

// The smallest element, or null for an empty index; the cursor is on it.
ji_link_t* ji_first(ji_link_t** root, ji_pos_t* pos);

// Removes and returns the smallest element, or null for an empty index.
ji_link_t* ji_remove_first(ji_link_t** root);

// The in-order successor or predecessor of the cursor's position, the cursor
// moved onto it. At either end the result is null and the cursor moves to the
// outer gap of the last element, so stepping back returns that element.
ji_link_t* ji_next(ji_pos_t* pos);
ji_link_t* ji_prev(ji_pos_t* pos);
