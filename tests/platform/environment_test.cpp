// The sorted environment array.
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/failing_alloc.h"

namespace {

std::vector<std::string> entries(const env_array_t& env) {
  std::vector<std::string> out;
  for (size_t i = 0; i < env.count; ++i) out.emplace_back(env.items[i]);
  EXPECT_EQ(env.items[env.count], nullptr) << "the array ends with a null";
  return out;
}

using list = std::vector<std::string>;

TEST(Environment, AssignSortsAndDropsEmptyValues) {
  kv_mp_c pool;
  env_array_t env;
  const char* strings[] = {"b=2", "A=1", "=C:=C:\\x", "AB=3", "nov", "e=", "A_=4", "b=5", nullptr};
  env_assign(&pool, &env, strings);
  // "=" sorts before letters and "_" after them; the later "b" replaces the
  // earlier one.
  EXPECT_EQ(entries(env), (list{"=C:=C:\\x", "A=1", "AB=3", "A_=4", "b=5"}));

  env_assign(&pool, &env, nullptr);
  ASSERT_NE(env.items, nullptr) << "an empty environment still exists";
  EXPECT_EQ(entries(env), list{});
}

TEST(Environment, SetReplacesRemovesAndInserts) {
  kv_mp_c pool;
  env_array_t env;
  const char* strings[] = {"Path=C:\\old", "TEMP=C:\\t", "windir=C:\\w", nullptr};
  env_assign(&pool, &env, strings);

  env_set(&pool, &env, "PATH", "C:\\new");  // same name, other case: replaced in place
  env_set(&pool, &env, "TEMP", "");         // empty value: removed
  env_set(&pool, &env, "absent", nullptr);  // empty value matching nothing: not added
  env_set(&pool, &env, "DIRIRO_SPLASH_SOCK", "sock");
  env_set(&pool, &env, "", "ignored");
  env_set(&pool, &env, nullptr, "ignored");
  env_set(&pool, &env, "X=1", nullptr);  // the name carries its own "="
  env_set(&pool, &env, "=D:", "D:\\");
  EXPECT_EQ(entries(env),
            (list{"=D:=D:\\", "DIRIRO_SPLASH_SOCK=sock", "PATH=C:\\new", "windir=C:\\w", "X=1"}));

  env_set(&pool, &env, "x=", nullptr);
  env_set(&pool, &env, "windir", nullptr);
  EXPECT_EQ(entries(env), (list{"=D:=D:\\", "DIRIRO_SPLASH_SOCK=sock", "PATH=C:\\new"}));
}

TEST(Environment, GrowsAndStaysSorted) {
  kv_mp_c pool;
  env_array_t env;
  list expect;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "V" + std::to_string((i * 7919) % 200);
    env_set(&pool, &env, name.c_str(), "x");
    expect.push_back(name + "=x");
  }
  std::sort(expect.begin(), expect.end());
  EXPECT_EQ(entries(env), expect);
  EXPECT_GT(env.capacity, env.count);
  EXPECT_EQ(pool.failure_count(), 0u);
}

// Serves a fixed number of requests, then fails like an exhausted pool.
class budget_alloc_c : public malloc_i {
 public:
  explicit budget_alloc_c(int budget) : budget_(budget) {}
  void* alloc(size_t size) override { return budget_-- > 0 ? pool_.alloc(size) : nullptr; }

 private:
  kv_mp_c pool_;
  int budget_;
};

TEST(Environment, FailedGrowthDropsOnlyTheNewVariable) {
  budget_alloc_c mp(6);  // the array of 5 slots and five strings
  env_array_t env;
  const char* strings[] = {"A=1", "C=3", "D=4", "E=5", nullptr};
  env_assign(&mp, &env, strings);
  env_set(&mp, &env, "B", "2");  // its string fits, the larger array does not
  EXPECT_EQ(entries(env), (list{"A=1", "C=3", "D=4", "E=5"}));

  failing_alloc_c none;
  env_array_t never;
  env_assign(&none, &never, strings);
  EXPECT_EQ(never.items, nullptr);
}

}  // namespace
