#pragma once
// What the program's main takes from its process once at start.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/io.h"
#include "platform/system.h"

namespace qm::cli {

struct StartupEnv {
  std::filesystem::path config_path;
  std::filesystem::path cache_dir;
  std::optional<std::string> server;   // QUILLCTL_SERVER
  std::optional<std::string> token;    // QUILLCTL_TOKEN
  std::optional<std::string> ca_cert;  // QUILLCTL_CA_CERT
  std::chrono::milliseconds poll_interval{2000};
};

struct ProcessIo {
  std::filesystem::path working_dir;
  std::unique_ptr<platform::Reader> in;
  std::unique_ptr<platform::Writer> out;
  std::unique_ptr<platform::Writer> err;
  bool stdin_is_terminal = false;
  platform::System system;  // files, environment, time and terminal
};

StartupEnv read_startup_env(const platform::Environment& env);
// The process's own streams, terminal test and working directory.
ProcessIo process_io();

}  // namespace qm::cli
