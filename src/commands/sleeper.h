#pragma once
// Every wait of the program (retry back-off, operation and rollout polls)
// goes through one sleeper, so that tests can replace it and never sleep.
#include <chrono>

namespace qm::commands {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

// The process's sleeper: a real one unless a test installed another.
Sleeper& sleeper();

// Installs a sleeper for the lifetime of this object (tests).
class ScopedSleeper {
 public:
  explicit ScopedSleeper(Sleeper& replacement);
  ~ScopedSleeper();
  ScopedSleeper(const ScopedSleeper&) = delete;
  ScopedSleeper& operator=(const ScopedSleeper&) = delete;

 private:
  Sleeper* previous_;
};

}  // namespace qm::commands
