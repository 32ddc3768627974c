/*
 * Gathers what a run takes from its process at start. read_startup_env takes the config and cache
 * paths from the config helpers. It keeps the server and token overrides only when they are
 * non-empty, valid UTF-8. process_io attaches descriptors 0, 1 and 2 and records the working
 * directory.
 */
#include "cli/process.h"

#include "cli/config.h"
#include "core/unicode.h"

namespace qm::cli {

StartupEnv read_startup_env(const platform::Environment& env) {
  StartupEnv startup;
  startup.config_path = config_file_path(env);
  startup.cache_dir = cache_dir_path(env);
  auto text_override = [&](std::string_view name) -> std::optional<std::string> {
    std::optional<std::string> value = env.get(name);
    // An empty or non-UTF-8 value counts as unset, so the configured context is used instead; e.g.
    // a token "qmk_\xFF" is dropped in the tests.
    if (!value || value->empty() || !core::is_valid_utf8(*value)) return std::nullopt;
    return value;
  };
  startup.server = text_override("QUILLCTL_SERVER");
  startup.token = text_override("QUILLCTL_TOKEN");
  // The CA path goes through platform::non_empty without the UTF-8 test; the tests keep
  // "rel/ca.pem" as given.
  startup.ca_cert = platform::non_empty(env, "QUILLCTL_CA_CERT");
  return startup;
}

ProcessIo process_io() {
  ProcessIo io;
  io.stdin_is_terminal = io.system.terminal->stdin_is_terminal();
  io.in = platform::fd_reader(0);
  io.out = platform::fd_writer(1);
  io.err = platform::fd_writer(2);
  io.working_dir = platform::current_dir_or_dot();
  return io;
}

}  // namespace qm::cli
