// The ordered index against std::multiset on the same shuffled keys: filling,
// looking every key up, and emptying again by key.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "base/jindex.h"

namespace {

// link comes first, so a ji_link_t pointer to it is also a pointer to the item, which is what
// compare_key relies on.
struct item {
  ji_link_t link;
  int key;
};

// Returns -1, 0 or 1 without subtracting, so extreme ints cannot overflow; for example, k = 3 and
// e = 5 gives 0 - 1 = -1.
int compare_key(const void* key, const ji_link_t* element) {
  const int k = *static_cast<const int*>(key);
  const int e = reinterpret_cast<const item*>(element)->key;
  return (k > e) - (k < e);
}

// The keys are 0 to n-1, so they are all distinct, and the fixed seed 7 gives both containers and
// every run the same order.
std::vector<int> shuffled_keys(int n) {
  std::vector<int> keys(n);
  for (int i = 0; i < n; ++i) keys[i] = i;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  return keys;
}

// items must hold at least keys.size() entries. Each key is stored before its link is inserted,
// because compare_key reads it from the item.
void fill(ji_link_t** root, std::vector<item>* items, const std::vector<int>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    (*items)[i].key = keys[i];
    ji_find_or_insert(root, compare_key, &keys[i], &(*items)[i].link);
  }
}

void BM_JIndexInsert(benchmark::State& state) {
  const std::vector<int> keys = shuffled_keys(int(state.range(0)));
  std::vector<item> items(keys.size());
  // The items are reused each round: the root is reset to null rather than the previous links
  // being removed.
  for (auto _ : state) {
    ji_link_t* root = nullptr;
    fill(&root, &items, keys);
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MultisetInsert(benchmark::State& state) {
  const std::vector<int> keys = shuffled_keys(int(state.range(0)));
  for (auto _ : state) {
    std::multiset<int> set;
    for (int k : keys) set.insert(k);
    benchmark::DoNotOptimize(set);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_JIndexFind(benchmark::State& state) {
  const std::vector<int> keys = shuffled_keys(int(state.range(0)));
  std::vector<item> items(keys.size());
  ji_link_t* root = nullptr;
  fill(&root, &items, keys);
  // The index is built once, outside timing, and each round looks up all n keys in shuffled order.
  for (auto _ : state) {
    for (int k : keys) {
      ji_pos_t pos;
      benchmark::DoNotOptimize(ji_find(&root, compare_key, &k, &pos));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MultisetFind(benchmark::State& state) {
  const std::vector<int> keys = shuffled_keys(int(state.range(0)));
  const std::multiset<int> set(keys.begin(), keys.end());
  for (auto _ : state) {
    for (int k : keys) benchmark::DoNotOptimize(set.find(k));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Filling is part of each round (both sides pay for it); the remove rounds
// are the difference to the insert figures.
void BM_JIndexInsertRemove(benchmark::State& state) {
  const std::vector<int> keys = shuffled_keys(int(state.range(0)));
  std::vector<item> items(keys.size());
  for (auto _ : state) {
    ji_link_t* root = nullptr;
    fill(&root, &items, keys);
    // Removes in the same shuffled order as insertion, passing each key together with the link
    // that was inserted under it.
    for (size_t i = 0; i < keys.size(); ++i)
      ji_remove(&root, compare_key, &keys[i], &items[i].link);
    benchmark::DoNotOptimize(root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MultisetInsertRemove(benchmark::State& state) {
  const std::vector<int> keys = shuffled_keys(int(state.range(0)));
  for (auto _ : state) {
    std::multiset<int> set;
    for (int k : keys) set.insert(k);
    // The keys are distinct and all inserted, so find never returns end here.
    for (int k : keys) set.erase(set.find(k));
    benchmark::DoNotOptimize(set);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Range multiplies by 8 by default, which gives sizes of 1024, 8192, 65536 and 131072.
BENCHMARK(BM_JIndexInsert)->Range(1 << 10, 1 << 17);
BENCHMARK(BM_MultisetInsert)->Range(1 << 10, 1 << 17);
BENCHMARK(BM_JIndexFind)->Range(1 << 10, 1 << 17);
BENCHMARK(BM_MultisetFind)->Range(1 << 10, 1 << 17);
BENCHMARK(BM_JIndexInsertRemove)->Range(1 << 10, 1 << 17);
BENCHMARK(BM_MultisetInsertRemove)->Range(1 << 10, 1 << 17);
