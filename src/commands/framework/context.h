#pragma once
// What every command handler is handed: where it runs, the API transport,
// the streams, the global flags, and the platform it reaches files, the
// environment, time and the terminal through.
#include <chrono>
#include <filesystem>
#include <memory>

#include "api/request.h"
#include "api/senders.h"
#include "platform/io.h"
#include "platform/system.h"

namespace qm::commands {

struct CommandContext {
  std::filesystem::path working_dir;
  std::filesystem::path cache_dir;
  std::chrono::milliseconds poll_interval{2000};
  std::shared_ptr<api::ApiTransport> transport;
  std::unique_ptr<platform::Writer> out;
  std::unique_ptr<platform::Writer> err;
  std::unique_ptr<platform::Reader> in;
  bool stdin_is_terminal = false;
  bool json = false;     // --output json
  bool no_wait = false;  // --no-wait

  // Files, environment, time and terminal; the real ones unless a test
  // gives its own.
  platform::System system;

  // The senders' view of the transport and the sleeper.
  api::Client api() const { return api::Client{*transport, *system.sleeper}; }
};

}  // namespace qm::commands
