// XP's stand-in for GetTickCount64: the 32-bit count widened across its wrap,
// from several threads at once, each reading overtaken now and then by others.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/tick_widener.h"

TEST(TickWidener, ThreadsReadingAcrossAWrapEachGetTheTrueCount) {
  const ULONGLONG start = 0xFFFFC000ULL;  // 16 s before the count wraps
  const int kThreads = 4, kReadings = 20000;
  cTICKWIDENER widener;
  ASSERT_EQ(widener.Widen(static_cast<DWORD>(start)), start);
  // The simulated machine's true 64-bit count; a thread sees its low half,
  // as GetTickCount gives it, and may be overtaken before it widens it.
  std::atomic<ULONGLONG> clock{start};
  std::atomic<int> wrong{0};
  std::atomic<ULONGLONG> firstWrong{0}, firstWrongTrue{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kReadings; ++i) {
        const ULONGLONG now = clock.fetch_add(1 + (i % 3)) + 1 + (i % 3);
        // Now and then the thread loses the processor between reading the
        // count and widening it, as any thread may, and others overtake it.
        if (i % 4 == 0) std::this_thread::yield();
        const ULONGLONG widened = widener.Widen(static_cast<DWORD>(now));
        if (widened != now && wrong.fetch_add(1) == 0) firstWrong = widened, firstWrongTrue = now;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_GT(clock.load(), 0x100000000ULL) << "the simulated count never wrapped";
  EXPECT_EQ(wrong.load(), 0) << "first wrong: " << firstWrong.load() << " for " << firstWrongTrue.load();
  EXPECT_EQ(widener.Widen(static_cast<DWORD>(clock.load())), clock.load());
}

TEST(TickWidener, AFirstReadingLateInTheRangeIsNoWrap) {
  // A machine up for 30 days: the first count read is past half the range.
  cTICKWIDENER widener;
  EXPECT_EQ(widener.Widen(0xC0000000u), 0xC0000000ULL);
  EXPECT_EQ(widener.Widen(0xBFFFFFF0u), 0xBFFFFFF0ULL);  // an overtaken reading
  EXPECT_EQ(widener.Widen(5u), 0x100000005ULL);
}
