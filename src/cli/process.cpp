#include "cli/process.h"

#include "cli/config.h"
#include "core/unicode.h"

namespace qm::cli {

StartupEnv read_startup_env(const EnvLookup& env) {
  StartupEnv startup;
  startup.config_path = config_file_path(env);
  startup.cache_dir = cache_dir_path(env);
  auto text_override = [&](std::string_view name) -> std::optional<std::string> {
    std::optional<std::string> value = env(name);
    if (!value || value->empty() || !core::is_valid_utf8(*value)) return std::nullopt;
    return value;
  };
  startup.server = text_override("QUILLCTL_SERVER");
  startup.token = text_override("QUILLCTL_TOKEN");
  if (std::optional<std::string> ca = env("QUILLCTL_CA_CERT"); ca && !ca->empty()) startup.ca_cert = ca;
  return startup;
}

ProcessIo process_io() {
  ProcessIo io;
  io.stdin_is_terminal = stdin_is_terminal();
  io.in = fd_reader(0);
  io.out = fd_writer(1);
  io.err = fd_writer(2);
  io.working_dir = current_dir_or_dot();
  return io;
}

}  // namespace qm::cli
