/*
 * Keeps one process-wide sleeper pointer, starting at a real thread sleeper; each ScopedSleeper
 * swaps in its replacement and restores the previous one when destroyed, so nested scopes must end
 * in reverse order.
 */
#include "commands/sleeper.h"

#include <thread>

namespace qm::commands {

namespace {

class RealSleeper : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

RealSleeper real_sleeper;
Sleeper* current = &real_sleeper;

}  // namespace

Sleeper& sleeper() { return *current; }

ScopedSleeper::ScopedSleeper(Sleeper& replacement) : previous_(current) { current = &replacement; }

// Restores the sleeper seen at construction, not the real one, so an outer scope's replacement
// comes back.
ScopedSleeper::~ScopedSleeper() { current = previous_; }

}  // namespace qm::commands
