#pragma once
// The per-user configuration file of named contexts (server, API token,
// optional CA certificate) and how a run picks its server and token.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/files.h"

namespace qm::cli {

struct Ctx {
  std::string server;
  std::string token;
  std::optional<std::string> ca_cert;
  bool operator==(const Ctx&) const = default;
};

struct Config {
  std::optional<std::string> current;
  std::map<std::string, Ctx> contexts;  // ordered by name, byte order
  bool operator==(const Config&) const = default;
};

std::filesystem::path config_file_path(const platform::Environment& env);
std::filesystem::path cache_dir_path(const platform::Environment& env);

// An empty Config when the file does not exist; errors carry "reading {}".
Config load_config(const std::filesystem::path& path, platform::FileSystem& files = platform::real_file_system());
// Parses the text of a configuration file (the message of a failure is the
// TOML reader's, without the path).
Config parse_config(std::string_view text);
// The TOML text of the file's written layout.
std::string render_config(const Config& config);
// Writes the file at once (a temporary file renamed over it), readable by
// its owner alone, in a directory made private when it is new. Errors name
// the path: "creating {dir}: …", "writing {path}: …".
void save_config(const Config& config, const std::filesystem::path& path,
                 platform::FileSystem& files = platform::real_file_system());

// Reads the file, lets `change` change the configuration and writes it
// back, holding an exclusive lock on "{path}.lock" from the read to the
// rename, so that runs side by side never lose each other's changes. An
// error of `change` leaves the file as it was. Lock errors read "locking
// {lock file}: …".
void update_config(const std::filesystem::path& path, platform::FileSystem& files,
                   const std::function<void(Config&)>& change);

void upsert_context(Config& config, const std::string& name, Ctx ctx);

std::optional<std::string> resolve_ca_cert(const Config& config, const std::optional<std::string>& context_name,
                                           const std::optional<std::string>& ca_override);

struct ServerAndToken {
  std::optional<std::string> server;
  std::optional<std::string> token;
};
ServerAndToken resolve_server_and_token(const Config& config, const std::optional<std::string>& context_name,
                                        const std::optional<std::string>& server_override,
                                        const std::optional<std::string>& token_override);

// The server's host as the URL standard writes it (lower case, ASCII form
// of international names, IPv4 dotted, IPv6 in brackets and shortest), without
// user information and port, as core::parse_url reads it; the text unchanged
// when it is no URL that reader reads.
std::string default_context_name(std::string_view server);

}  // namespace qm::cli
