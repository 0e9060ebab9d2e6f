#include "base/jindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

struct item {
  ji_link_t link;
  int key;
};

const item* as_item(const ji_link_t* link) { return reinterpret_cast<const item*>(link); }

int compare_key(const void* key, const ji_link_t* element) {
  const int k = *static_cast<const int*>(key);
  const int e = as_item(element)->key;
  return (k > e) - (k < e);
}

// What the index should hold, in order: equal keys sort by address.
using entry = std::pair<int, uintptr_t>;
using model_t = std::multiset<entry>;

entry entry_of(const item* it) { return {it->key, reinterpret_cast<uintptr_t>(it)}; }

// Walks the whole tree, checking that no child has a smaller priority than its
// parent and collecting the elements in order. Returns the height.
int walk(const ji_link_t* e, std::vector<entry>* in_order) {
  if (!e) return 0;
  for (const ji_link_t* c : {e->left, e->right})
    if (c) {
      EXPECT_GE(ji_priority(c), ji_priority(e)) << "heap order broken";
    }
  const int left = walk(e->left, in_order);
  in_order->push_back(entry_of(as_item(e)));
  return 1 + std::max(left, walk(e->right, in_order));
}

// The tree holds exactly the model's elements, in the model's order.
void expect_matches(ji_link_t* root, const model_t& model) {
  std::vector<entry> in_order;
  walk(root, &in_order);
  EXPECT_TRUE(std::equal(in_order.begin(), in_order.end(), model.begin(), model.end()));
}

// Inserts at the place ji_locate finds, which keeps equal keys apart.
void insert(ji_link_t** root, item* it) {
  ji_pos_t pos;
  ASSERT_FALSE(ji_locate(root, compare_key, &it->key, &it->link, &pos));
  ASSERT_TRUE(ji_insert_at(&pos, &it->link));
}

std::vector<int> keys_forward(ji_link_t** root) {
  std::vector<int> keys;
  ji_pos_t pos;
  for (ji_link_t* e = ji_first(root, &pos); e; e = ji_next(&pos)) keys.push_back(as_item(e)->key);
  return keys;
}

std::vector<item> shuffled_items(int n, unsigned seed) {
  std::vector<item> items(n);
  for (int i = 0; i < n; ++i) items[i].key = i;
  std::shuffle(items.begin(), items.end(), std::mt19937(seed));
  return items;
}

TEST(JIndexOrder, StepsVisitEveryElementInKeyOrderThenNullBothWays) {
  std::vector<item> items = shuffled_items(1000, 1);
  ji_link_t* root = nullptr;
  for (item& it : items)
    ASSERT_EQ(ji_find_or_insert(&root, compare_key, &it.key, &it.link), nullptr);

  std::vector<int> expected(1000);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(keys_forward(&root), expected);

  // Past the end, stepping back returns the last element again; then the
  // whole way back down to null.
  ji_pos_t pos;
  for (ji_link_t* e = ji_first(&root, &pos); e;) e = ji_next(&pos);
  EXPECT_EQ(ji_next(&pos), nullptr);
  std::vector<int> backward;
  for (ji_link_t* e = ji_prev(&pos); e; e = ji_prev(&pos)) backward.push_back(as_item(e)->key);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected);
  EXPECT_EQ(as_item(ji_next(&pos))->key, 0);
}

TEST(JIndexOrder, FailedFindStepsToTheNeighboursOfTheGap) {
  std::vector<item> items(100);
  ji_link_t* root = nullptr;
  for (int i = 0; i < 100; ++i) {
    items[i].key = 2 * i;
    insert(&root, &items[i]);
  }
  struct {
    int key, next, prev;  // -1: null
  } const cases[] = {{51, 52, 50}, {1, 2, 0}, {197, 198, 196}, {-5, 0, -1}, {500, -1, 198}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ji_pos_t pos;
    ASSERT_EQ(ji_find(&root, compare_key, &c.key, &pos), nullptr);
    ji_pos_t back = pos;
    ji_link_t* next = ji_next(&pos);
    ji_link_t* prev = ji_prev(&back);
    EXPECT_EQ(next ? as_item(next)->key : -1, c.next);
    EXPECT_EQ(prev ? as_item(prev)->key : -1, c.prev);
  }
}

TEST(JIndexDuplicates, FindReturnsTheFirstAndLocateTellsThemApartByAddress) {
  item items[6] = {};
  const int keys[] = {3, 7, 7, 7, 9, 7};
  for (int i = 0; i < 6; ++i) items[i].key = keys[i];
  ji_link_t* root = nullptr;
  for (int i : {4, 3, 0, 1, 2}) insert(&root, &items[i]);  // not in address order

  const int seven = 7;
  ji_pos_t pos;
  EXPECT_EQ(ji_find(&root, compare_key, &seven, &pos), &items[1].link);
  EXPECT_EQ(ji_next(&pos), &items[2].link);
  EXPECT_EQ(ji_find_or_insert(&root, compare_key, &seven, &items[5].link), &items[1].link);

  for (int i : {1, 2, 3}) {
    ASSERT_TRUE(ji_locate(&root, compare_key, &seven, &items[i].link, &pos));
    EXPECT_EQ(pos.path[pos.depth - 1], &items[i].link);
  }
  EXPECT_FALSE(ji_locate(&root, compare_key, &seven, &items[5].link, &pos));

  ASSERT_TRUE(ji_remove(&root, compare_key, &seven, &items[2].link));
  EXPECT_FALSE(ji_remove(&root, compare_key, &seven, &items[2].link));
  expect_matches(
      root, {entry_of(&items[0]), entry_of(&items[1]), entry_of(&items[3]), entry_of(&items[4])});
}

TEST(JIndexRemoval, RemovingTheOnlyElementLeavesTheIndexEmpty) {
  item only{{}, 5};
  ji_link_t* root = nullptr;
  insert(&root, &only);
  ASSERT_TRUE(ji_remove(&root, compare_key, &only.key, &only.link));
  EXPECT_EQ(root, nullptr);
  ji_pos_t pos;
  EXPECT_EQ(ji_first(&root, &pos), nullptr);
  EXPECT_EQ(ji_next(&pos), nullptr);
  EXPECT_EQ(ji_remove_first(&root), nullptr);
  EXPECT_FALSE(ji_remove(&root, compare_key, &only.key, &only.link));
}

const ji_link_t* with_two_children(const ji_link_t* e) {
  if (!e) return nullptr;
  if (e->left && e->right) return e;
  const ji_link_t* found = with_two_children(e->left);
  return found ? found : with_two_children(e->right);
}

TEST(JIndexRemoval, RemovingElementsWithTwoChildrenKeepsSteppingIntact) {
  std::vector<item> items = shuffled_items(300, 2);
  ji_link_t* root = nullptr;
  model_t model;
  for (item& it : items) {
    insert(&root, &it);
    model.insert(entry_of(&it));
  }
  int removed = 0;
  while (const ji_link_t* victim = with_two_children(root)) {
    const int key = as_item(victim)->key;
    ji_pos_t pos;
    ASSERT_EQ(ji_find(&root, compare_key, &key, &pos), victim);
    ASSERT_TRUE(ji_remove_at(&pos));
    EXPECT_FALSE(ji_remove_at(&pos));  // the cursor is at a gap now
    // The cursor sits where the element was: its neighbours are one step away.
    // An element with two children has both.
    auto after = model.erase(model.find(entry_of(as_item(victim))));
    ji_pos_t back = pos;
    EXPECT_EQ(entry_of(as_item(ji_next(&pos))), *after);
    EXPECT_EQ(entry_of(as_item(ji_prev(&back))), *std::prev(after));
    expect_matches(root, model);
    ++removed;
  }
  EXPECT_GT(removed, 50);
}

TEST(JIndexRemoval, RemoveFirstDrainsInOrder) {
  std::vector<item> items = shuffled_items(500, 3);
  ji_link_t* root = nullptr;
  for (item& it : items) insert(&root, &it);
  for (int k = 0; k < 500; ++k) {
    ji_link_t* e = ji_remove_first(&root);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(as_item(e)->key, k);
  }
  EXPECT_EQ(ji_remove_first(&root), nullptr);
  EXPECT_EQ(root, nullptr);
}

TEST(JIndexFindOrInsert, ReturnsTheExistingElementAndLeavesTheNewOneOut) {
  item first{{}, 4}, second{{}, 4}, other{{}, 6};
  ji_link_t* root = nullptr;
  EXPECT_EQ(ji_find_or_insert(&root, compare_key, &first.key, &first.link), nullptr);
  EXPECT_EQ(ji_find_or_insert(&root, compare_key, &other.key, &other.link), nullptr);
  EXPECT_EQ(ji_find_or_insert(&root, compare_key, &second.key, &second.link), &first.link);
  EXPECT_EQ(keys_forward(&root), (std::vector<int>{4, 6}));
  ji_pos_t pos;
  EXPECT_FALSE(ji_locate(&root, compare_key, &second.key, &second.link, &pos));
}

// Random inserts (duplicates included), removals of chosen elements and of the
// first, finds and iteration-with-removal, checked after every step against a
// multiset holding the same (key, address) entries.
TEST(JIndexModel, MixedOperationsStayInStepWithAMultiset) {
  std::mt19937 rng(4);
  std::vector<item> pool(600);
  std::vector<item*> out;
  std::vector<item*> in;
  for (item& it : pool) out.push_back(&it);
  ji_link_t* root = nullptr;
  model_t model;
  auto take_out = [&](const ji_link_t* e) {
    auto it = std::find(in.begin(), in.end(), as_item(e));
    *it = in.back();
    in.pop_back();
    out.push_back(const_cast<item*>(as_item(e)));
    model.erase(model.find(entry_of(as_item(e))));
  };

  for (int op = 0; op < 10000; ++op) {
    const unsigned kind = rng() % 10;
    const int key = static_cast<int>(rng() % 150);
    if (kind < 5 && !out.empty()) {
      item* it = out.back();
      out.pop_back();
      it->key = key;
      insert(&root, it);
      in.push_back(it);
      model.insert(entry_of(it));
    } else if (kind < 7 && !in.empty()) {
      item* it = in[rng() % in.size()];
      ASSERT_TRUE(ji_remove(&root, compare_key, &it->key, &it->link));
      take_out(&it->link);
    } else if (kind == 7) {
      ji_link_t* e = ji_remove_first(&root);
      ASSERT_EQ(e == nullptr, model.empty());
      if (e) {
        ASSERT_EQ(entry_of(as_item(e)), *model.begin());
        take_out(e);
      }
    } else if (kind == 8) {
      ji_pos_t pos;
      ji_link_t* e = ji_find(&root, compare_key, &key, &pos);
      auto lower = model.lower_bound({key, 0});
      const bool present = lower != model.end() && lower->first == key;
      ASSERT_EQ(e != nullptr, present);
      if (!e) e = ji_next(&pos);
      const entry none{-1, 0};
      ASSERT_EQ(e ? entry_of(as_item(e)) : none, lower != model.end() ? *lower : none);
    } else {
      // Remove every element with this key while stepping over them.
      ji_pos_t pos;
      for (ji_link_t* e = ji_find(&root, compare_key, &key, &pos); e && as_item(e)->key == key;
           e = ji_next(&pos)) {
        ASSERT_TRUE(ji_remove_at(&pos));
        take_out(e);
      }
    }
    expect_matches(root, model);
    if (HasFailure()) FAIL() << "after operation " << op;
  }
}

int64_t depth_sum(const ji_link_t* e, int depth) {
  return e ? depth + depth_sum(e->left, depth + 1) + depth_sum(e->right, depth + 1) : 0;
}

TEST(JIndexBalance, DepthStaysLogarithmicForAscendingKeys) {
  constexpr int n = 100000;
  std::vector<item> items(n);
  ji_link_t* root = nullptr;
  for (int i = 0; i < n; ++i) {
    items[i].key = i;
    ASSERT_EQ(ji_find_or_insert(&root, compare_key, &items[i].key, &items[i].link), nullptr);
  }
  std::vector<entry> in_order;
  const int height = walk(root, &in_order);
  EXPECT_EQ(in_order.size(), static_cast<size_t>(n));
  // Random priorities give an average depth near 1.39 log2(n) and a height
  // near 3 log2(n), with some spread from one set of addresses to another.
  EXPECT_LT(static_cast<double>(depth_sum(root, 1)) / n, 2 * std::log2(n));
  EXPECT_LE(height, ji_max_depth);
}

// Height of the tree that n elements at base, base + stride, ... form when
// their keys rise with their addresses. A treap's shape is fixed by its keys
// and priorities (the Cartesian tree of the priorities in key order), so no
// element has to exist at those addresses.
int treap_height(uintptr_t base, uintptr_t stride, int n) {
  std::vector<int32_t> priority(n);
  for (int i = 0; i < n; ++i)
    priority[i] = ji_priority(reinterpret_cast<const ji_link_t*>(base + stride * i));
  std::vector<int> left(n, -1), right(n, -1), spine;
  for (int i = 0; i < n; ++i) {
    int last = -1;
    while (!spine.empty() && priority[spine.back()] > priority[i]) {
      last = spine.back();
      spine.pop_back();
    }
    left[i] = last;
    if (!spine.empty()) right[spine.back()] = i;
    spine.push_back(i);
  }
  int height = 0;
  std::vector<std::pair<int, int>> todo{{spine.front(), 1}};
  while (!todo.empty()) {
    const auto [at, depth] = todo.back();
    todo.pop_back();
    height = std::max(height, depth);
    for (int c : {left[at], right[at]})
      if (c >= 0) todo.push_back({c, depth + 1});
  }
  return height;
}

// Densely packed elements at low addresses, as a Windows heap hands them out,
// are where a weak address hash shows: its priorities follow the addresses and
// the tree grows far deeper than a cursor can hold.
TEST(JIndexBalance, PrioritiesOfDenselyPackedAddressesKeepTreesShallow) {
  constexpr int n = 100000;
  struct {
    uintptr_t base, stride;
  } const cases[] = {{0x10000, 8},    {0x30000, 24},        {0x1A50040, 48},
                     {0x2000000, 16}, {0x7F3A12345010, 24}, {0x555555554000, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_LT(treap_height(c.base, c.stride, n), 3 * std::log2(n));
  }
}

// A right-leaning chain built by hand, ignoring priorities: deeper than any
// cursor path may grow.
struct chain_t {
  std::vector<item> items = std::vector<item>(70);
  ji_link_t* root = nullptr;
  chain_t() {
    for (int i = 0; i < 70; ++i)
      items[i] = {{nullptr, i + 1 < 70 ? &items[i + 1].link : nullptr}, i};
    root = &items[0].link;
  }
};

// A death test matches the child's standard error; the fatal text goes to
// standard output.
void redirect_stdout_to_stderr() {
  fflush(stdout);
  dup2(2, 1);
}

TEST(JIndexDeathTest, PathsDeeperThanTheCursorStackEndTheProcess) {
  struct {
    const char* what;
    std::function<void(chain_t&)> run;
    int line;
  } const cases[] = {
      {"find",
       [](chain_t& c) {
         ji_pos_t pos;
         const int key = 69;
         ji_find(&c.root, compare_key, &key, &pos);
       },
       455},
      {"next",
       [](chain_t& c) {
         ji_pos_t pos;
         for (ji_link_t* e = ji_first(&c.root, &pos); e;) e = ji_next(&pos);
       },
       477},
      {"prev",
       [](chain_t& c) {
         // Hang the chain below a new root's left link and step back from it.
         item top{{c.root, nullptr}, 100};
         ji_link_t* root = &top.link;
         ji_pos_t pos;
         ASSERT_TRUE(ji_locate(&root, compare_key, &top.key, &top.link, &pos));
         ji_prev(&pos);
       },
       483},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chain_t chain;
    const std::string expected =
        "FATAL: jindex:" + std::to_string(c.line) + " ji_pos_t link stack overflow detected";
    EXPECT_EXIT(
        {
          redirect_stdout_to_stderr();
          c.run(chain);
        },
        testing::ExitedWithCode(3), expected);
  }
}

}  // namespace
