#pragma once
// The whole platform a run works with: files, environment, time and the
// terminal. The program hands the real one down; tests put fakes in its
// place.
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "platform/time.h"

namespace qm::platform {

struct System {
  FileSystem* files = &real_file_system();
  const Environment* env = &process_environment();
  const Clock* clock = &system_clock();
  Sleeper* sleeper = &real_sleeper();
  Terminal* terminal = &process_terminal();
};

}  // namespace qm::platform
