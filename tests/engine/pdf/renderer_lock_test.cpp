// The renderer's lock, taken by more threads than processors: every update
// made under it survives, whether a waiter got in while spinning or had to
// sleep, and a sleeper is woken when the lock comes free.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "pdf/RendererLock.h"

using pictavel::platform::RendererLock;

TEST(RendererLock, KeepsEveryUpdateWhetherWaitersSpinOrSleep) {
  RendererLock lock;
  long counter = 0;  // guarded by nothing but the lock
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        lock.Lock();
        const long seen = counter;
        // Now and then a holder stays far longer than a waiter spins, so
        // that waiters go to sleep and must be woken.
        if (i % 2000 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        counter = seen + 1;
        lock.Unlock();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(RendererLock, WakesAWaiterThatWentToSleep) {
  RendererLock lock;
  bool released = false;
  lock.Lock();
  std::thread waiter([&] {
    lock.Lock();  // spins, then sleeps: the holder keeps it for 50 ms
    EXPECT_TRUE(released);
    lock.Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  released = true;
  lock.Unlock();
  waiter.join();  // a waiter never woken hangs here, and ctest's timeout fails it
  lock.Lock();    // and the lock is free again afterwards
  lock.Unlock();
}
