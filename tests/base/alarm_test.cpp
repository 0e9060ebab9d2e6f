#include "base/alarm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/clock.h"

namespace {
// A record that logs its id when it fires and fires a pin after the last one.
struct logged_rec_t {
  alarm_rec_t rec;
  int id;
};

std::vector<int> g_log;  // touched only on the alarm thread until done fires
kvsync_pin_c* g_done;
int g_expected;

// The record may be gone once done fires, so it is released first.
void log_fire(alarm_rec_t* rec) {
  g_log.push_back(reinterpret_cast<logged_rec_t*>(rec)->id);
  alarm_done(rec);
  if (int(g_log.size()) == g_expected) g_done->fire();
}

void expect_log(kvsync_pin_c* done, int count) {
  g_log.clear();
  g_done = done;
  g_expected = count;
}

TEST(Alarm, EqualDueTimesFireInArmingOrder) {
  kvsync_pin_c done;
  expect_log(&done, 6);
  const uint64_t due = tick_count() + 60;
  logged_rec_t recs[6] = {{{}, 1}, {{}, 2}, {{}, 3}, {{}, 0}, {{}, 4}, {{}, 5}};
  for (auto& r : recs) ASSERT_TRUE(alarm_arm(&r.rec, log_fire, r.id ? due : due - 30));
  ASSERT_TRUE(pin_wait(&done, nullptr, kWaitForever));
  EXPECT_EQ(g_log, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// Records armed in a scrambled due order, some disarmed again, fire sorted by
// due time and then by arming order; disarmed ones never fire.
TEST(Alarm, ManyRecordsFireInDueOrder) {
  constexpr int kRecords = 200;
  static logged_rec_t recs[kRecords];
  int due_offset[kRecords];
  kvsync_pin_c done;
  expect_log(&done, kRecords - kRecords / 5);
  const uint64_t base = tick_count() + 200;
  for (int i = 0; i < kRecords; ++i) {
    recs[i].id = i;
    due_offset[i] = (i * 37) % 50;
    ASSERT_TRUE(alarm_arm(&recs[i].rec, log_fire, base + due_offset[i]));
  }
  for (int i = 0; i < kRecords; i += 5) EXPECT_TRUE(alarm_disarm(&recs[i].rec));
  ASSERT_TRUE(pin_wait(&done, nullptr, kWaitForever));
  ASSERT_EQ(int(g_log.size()), kRecords - kRecords / 5);
  for (size_t k = 1; k < g_log.size(); ++k) {
    const int a = g_log[k - 1], b = g_log[k];
    EXPECT_TRUE(due_offset[a] < due_offset[b] || (due_offset[a] == due_offset[b] && a < b)) << a << " " << b;
  }
  for (int id : g_log) EXPECT_NE(id % 5, 0);
}

TEST(Alarm, DisarmBeforeAndAfterFiring) {
  kvsync_pin_c done;
  expect_log(&done, 1);
  logged_rec_t cancelled{{}, 1}, fired{{}, 2};
  const uint64_t now = tick_count();
  ASSERT_TRUE(alarm_arm(&cancelled.rec, log_fire, now + 40));
  ASSERT_TRUE(alarm_arm(&fired.rec, log_fire, now + 80));
  EXPECT_TRUE(alarm_disarm(&cancelled.rec));
  ASSERT_TRUE(pin_wait(&done, nullptr, kWaitForever));
  EXPECT_EQ(g_log, (std::vector<int>{2}));  // fired after the cancelled one was due
  EXPECT_FALSE(alarm_disarm(&fired.rec));
  EXPECT_FALSE(alarm_disarm(&cancelled.rec));
}

// A record due in the past, and one armed ahead of a record due in an hour,
// both fire at once: the sleeping thread is woken by the earlier arm.
TEST(Alarm, EarlierRecordWakesTheSleepingThread) {
  alarm_pin_rec_t later{}, now{}, past{};
  kvsync_pin_c later_pin, now_pin, past_pin;
  later.pin = &later_pin;
  now.pin = &now_pin;
  past.pin = &past_pin;
  ASSERT_TRUE(alarm_arm(&later.rec, alarm_timeout_callback, tick_count() + 3600 * 1000));
  ASSERT_TRUE(alarm_arm(&now.rec, alarm_timeout_callback, tick_count()));
  ASSERT_TRUE(alarm_arm(&past.rec, alarm_timeout_callback, 0));
  EXPECT_TRUE(pin_wait(&now_pin, nullptr, 10000));
  EXPECT_TRUE(pin_wait(&past_pin, nullptr, 10000));
  EXPECT_EQ(now.rec.callback.load(), nullptr);  // the standard callback clears it
  EXPECT_FALSE(later_pin.is_fired());
  EXPECT_TRUE(alarm_disarm(&later.rec));
}

TEST(Alarm, ArmingAPendingRecordMovesIt) {
  alarm_pin_rec_t rec{};
  kvsync_pin_c pin;
  rec.pin = &pin;
  ASSERT_TRUE(alarm_arm(&rec.rec, alarm_timeout_callback, tick_count() + 3600 * 1000));
  ASSERT_TRUE(alarm_arm(&rec.rec, alarm_timeout_callback, tick_count()));
  EXPECT_TRUE(pin_wait(&pin, nullptr, 10000));
  EXPECT_FALSE(alarm_disarm(&rec.rec));  // it ran once and is in the set no more
}

void arm_and_exit() {
  static alarm_rec_t hour;
  alarm_arm(
      &hour,
      [](alarm_rec_t* rec) {
        std::fputs("drained", stderr);
        alarm_done(rec);
      },
      tick_count() + 3600 * 1000);
  std::exit(0);
}

TEST(AlarmDeathTest, RecordDueInAnHourRunsAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(arm_and_exit(), testing::ExitedWithCode(0), "drained");
}
}  // namespace
