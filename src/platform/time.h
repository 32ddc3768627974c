#pragma once
// Time as the program sees it: every wait (retry back-off, operation and
// rollout polls) goes through a Sleeper and every reading of the wall clock
// through a Clock, so that tests replace both and never sleep.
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

// The real ones: the calling thread sleeps; the system's wall clock.
Sleeper& real_sleeper();
const Clock& system_clock();

}  // namespace qm::platform
