/*
 * Gives the real Sleeper, Clock and MonotonicClock. Each one is a function-local static, made on
 * the first call (thread-safe since C++11) and kept until the program ends, so the returned
 * references never dangle.
 */
#include "platform/time.h"

#include <thread>

namespace qm::platform {

namespace {

class ThreadSleeper : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

class SystemClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

class SteadyClock : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

Sleeper& real_sleeper() {
  static ThreadSleeper sleeper;
  return sleeper;
}

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

const MonotonicClock& monotonic_clock() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace qm::platform
