#pragma once
// What every command handler is handed: where it runs, the API transport,
// the streams and the global flags.
#include <chrono>
#include <filesystem>
#include <memory>

#include "commands/api.h"
#include "commands/io.h"

namespace qm::commands {

struct CommandContext {
  std::filesystem::path working_dir;
  std::filesystem::path cache_dir;
  std::chrono::milliseconds poll_interval{2000};
  std::shared_ptr<ApiTransport> transport;
  std::unique_ptr<Writer> out;
  std::unique_ptr<Writer> err;
  std::unique_ptr<Reader> in;
  bool stdin_is_terminal = false;
  bool json = false;     // --output json
  bool no_wait = false;  // --no-wait
};

}  // namespace qm::commands
