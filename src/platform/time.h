#pragma once
// Time as the program sees it: every wait (retry back-off, operation and
// rollout polls) goes through a Sleeper, every reading of the wall clock
// through a Clock and every reading of the steady clock through a
// MonotonicClock, so that tests replace them and never sleep.
#include <chrono>

namespace qm::platform {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

// A clock that never goes back, for intervals (the sandbox's monotonic clock).
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The real ones: the calling thread sleeps; the system's wall clock; the
// system's steady clock.
Sleeper& real_sleeper();
const Clock& system_clock();
const MonotonicClock& monotonic_clock();

}  // namespace qm::platform
