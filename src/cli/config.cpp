#include "cli/config.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/error.h"
#include "core/record_reader.h"
#include "core/toml_library.h"
#include "core/toml_text.h"
#include "core/unicode.h"
#include "core/url.h"

namespace qm::cli {

namespace fs = std::filesystem;

namespace {

// toml++ recurses once per segment of a dotted key or table header; a key
// with tens of thousands of segments exhausts the stack. Keys of this file
// have three segments at most, so anything beyond this is refused unread.
constexpr std::size_t kMaxKeySegments = 32;

// Far more than any set of contexts needs; a file past it (or a device such
// as /dev/zero given as the file) is refused instead of filling memory.
constexpr std::size_t kMaxConfigBytes = std::size_t{16} * 1024 * 1024;

// Counts the dots of every key and header outside strings and comments; the
// count restarts at every character that ends a key.
void check_key_segments(std::string_view text) {
  std::size_t dots = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      dots = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      // Skip the string; an unterminated one is the TOML reader's to report.
      const std::string close(text.substr(i, 3) == std::string(3, c) ? 3 : 1, c);
      i += close.size();
      while (i < text.size() && text.compare(i, close.size(), close) != 0) {
        if (close.size() == 1 && text[i] == '\n') break;
        i += (c == '"' && text[i] == '\\') ? 2 : 1;
      }
      i += close.size();
      continue;
    }
    if (c == '.') {
      if (++dots >= kMaxKeySegments) {
        throw core::Error(fmt::format("a key has more than {} segments", kMaxKeySegments));
      }
    } else if (c == '=' || c == '[' || c == ']' || c == '{' || c == '}' || c == ',' || c == '\n') {
      dots = 0;
    }
    ++i;
  }
}

// The offending value as the record readers name it; a string in its
// quoted form, so that a control character in the file reaches the
// terminal escaped.
std::string unexpected(const toml::node& node) {
  namespace msg = core::reader_messages;
  switch (node.type()) {
    case toml::node_type::string: return msg::unexpected_string(node.as_string()->get());
    case toml::node_type::integer: return msg::unexpected_signed(node.as_integer()->get());
    case toml::node_type::floating_point: return msg::unexpected_float(node.as_floating_point()->get());
    case toml::node_type::boolean: return msg::unexpected_bool(node.as_boolean()->get());
    case toml::node_type::array: return "sequence";
    case toml::node_type::table: return "map";
    default: return "datetime";
  }
}

[[noreturn]] void invalid_type(const toml::node& node, std::string_view expected) {
  throw core::Error(fmt::format("invalid type: {}, expected {}", unexpected(node), expected));
}

std::string read_string(const toml::node& node) {
  if (!node.is_string()) invalid_type(node, "a string");
  return node.as_string()->get();
}

// The entries of a table in the order the file lists them (the reader keeps
// them sorted by key): of several faults, the first one written is reported.
std::vector<std::pair<std::string, const toml::node*>> in_file_order(const toml::table& table) {
  std::vector<std::pair<std::string, const toml::node*>> entries;
  for (const auto& [key, node] : table) entries.emplace_back(std::string(key.str()), &node);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const toml::source_position& x = a.second->source().begin;
    const toml::source_position& y = b.second->source().begin;
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  });
  return entries;
}

// Values of the wrong type are reported as they come; missing keys after
// the whole table has been read, `server` before `token`.
Ctx read_ctx(const toml::node& node) {
  const toml::table* table = node.as_table();
  if (!table) invalid_type(node, "struct Ctx");
  Ctx ctx;
  bool has_server = false;
  bool has_token = false;
  for (const auto& [key, value] : in_file_order(*table)) {
    if (key == "server") {
      ctx.server = read_string(*value);
      has_server = true;
    } else if (key == "token") {
      ctx.token = read_string(*value);
      has_token = true;
    } else if (key == "ca_cert") {
      ctx.ca_cert = read_string(*value);
    }
  }
  if (!has_server) throw core::Error("missing field `server`");
  if (!has_token) throw core::Error("missing field `token`");
  return ctx;
}

}  // namespace

namespace {

// An XDG base directory counts only when it is an absolute path: an empty
// or relative one would put the file (and its token) under whatever
// directory the command runs in.
std::optional<std::string> xdg_dir(const platform::Environment& env, std::string_view name) {
  std::optional<std::string> value = env.get(name);
  if (!value || !fs::path(*value).is_absolute()) return std::nullopt;
  return value;
}

}  // namespace

fs::path config_file_path(const platform::Environment& env) {
  if (std::optional<std::string> path = env.get("QUILLCTL_CONFIG")) return fs::path(*path);
  fs::path dir;
  if (std::optional<std::string> xdg = xdg_dir(env, "XDG_CONFIG_HOME")) {
    dir = *xdg;
  } else if (std::optional<std::string> home = env.get("HOME")) {
    dir = fs::path(*home) / ".config";
  } else {
    dir = ".config";
  }
  return dir / "quillctl" / "config.toml";
}

fs::path cache_dir_path(const platform::Environment& env) {
  fs::path dir;
  if (std::optional<std::string> xdg = xdg_dir(env, "XDG_CACHE_HOME")) {
    dir = *xdg;
  } else if (std::optional<std::string> home = env.get("HOME")) {
    dir = fs::path(*home) / ".cache";
  } else {
    dir = ".cache";
  }
  return dir / "quillctl";
}

Config parse_config(std::string_view text) {
  check_key_segments(text);
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& error) {
    throw core::Error(fmt::format("TOML parse error at line {}, column {}: {}", error.source().begin.line,
                                  error.source().begin.column, error.description()));
  }
  Config config;
  for (const auto& [key, value] : in_file_order(root)) {
    if (key == "current") {
      config.current = read_string(*value);
    } else if (key == "contexts") {
      const toml::table* table = value->as_table();
      if (!table) invalid_type(*value, "a map");
      for (const auto& [name, ctx] : in_file_order(*table)) config.contexts[name] = read_ctx(*ctx);
    }
  }
  return config;
}

Config load_config(const fs::path& path, platform::FileSystem& files) {
  return core::with_context(fmt::format("reading {}", path.string()), [&] {
    std::optional<std::string> bytes = files.read_file_if_exists(path, kMaxConfigBytes);
    if (!bytes) return Config{};
    if (!core::is_valid_utf8(*bytes)) throw core::Error("stream did not contain valid UTF-8");
    return parse_config(*bytes);
  });
}

std::string render_config(const Config& config) {
  std::string out;
  if (config.current) out += "current = " + core::toml_basic_string(*config.current) + "\n";
  for (const auto& [name, ctx] : config.contexts) {
    if (!out.empty()) out += "\n";
    out += "[contexts." + core::toml_key(name) + "]\n";
    out += "server = " + core::toml_basic_string(ctx.server) + "\n";
    out += "token = " + core::toml_basic_string(ctx.token) + "\n";
    if (ctx.ca_cert) out += "ca_cert = " + core::toml_basic_string(*ctx.ca_cert) + "\n";
  }
  return out;
}

namespace {

void create_config_dir(const fs::path& path, platform::FileSystem& files) {
  if (!path.has_parent_path()) return;
  core::with_context(fmt::format("creating {}", path.parent_path().string()),
                     [&] { files.create_directories(path.parent_path(), platform::Access::Private); });
}

void write_config(const Config& config, const fs::path& path, platform::FileSystem& files) {
  core::with_context(fmt::format("writing {}", path.string()), [&] {
    // Earlier versions wrote through this one fixed name; one left behind by
    // an interrupted run (or anything planted there) goes. The link itself
    // is removed, never what it points to.
    fs::path stale = path;
    stale.replace_extension("toml.tmp");
    files.remove_file(stale);
    files.write_file(path, render_config(config), platform::Access::Private);
  });
}

}  // namespace

void save_config(const Config& config, const fs::path& path, platform::FileSystem& files) {
  create_config_dir(path, files);
  write_config(config, path, files);
}

void update_config(const fs::path& path, platform::FileSystem& files, const std::function<void(Config&)>& change) {
  create_config_dir(path, files);
  fs::path lock_file = path;
  lock_file += ".lock";
  std::unique_ptr<platform::FileLock> lock = core::with_context(fmt::format("locking {}", lock_file.string()), [&] {
    return files.lock(lock_file, platform::LockMode::Exclusive, platform::LockWait::Wait, platform::Access::Private);
  });
  Config config = load_config(path, files);
  change(config);
  write_config(config, path, files);
}

void upsert_context(Config& config, const std::string& name, Ctx ctx) {
  config.contexts[name] = std::move(ctx);
  config.current = name;
}

namespace {

std::optional<std::string> selected_name(const Config& config, const std::optional<std::string>& context_name) {
  return context_name ? context_name : config.current;
}

}  // namespace

std::optional<std::string> resolve_ca_cert(const Config& config, const std::optional<std::string>& context_name,
                                           const std::optional<std::string>& ca_override) {
  if (ca_override) return ca_override;
  std::optional<std::string> name = selected_name(config, context_name);
  if (!name) return std::nullopt;
  auto it = config.contexts.find(*name);
  if (it == config.contexts.end()) return std::nullopt;
  return it->second.ca_cert;
}

ServerAndToken resolve_server_and_token(const Config& config, const std::optional<std::string>& context_name,
                                        const std::optional<std::string>& server_override,
                                        const std::optional<std::string>& token_override) {
  const Ctx* selected = nullptr;
  if (context_name) {
    auto it = config.contexts.find(*context_name);
    if (it == config.contexts.end()) throw core::Error(fmt::format("no context {}", *context_name));
    selected = &it->second;
  } else if (config.current) {
    auto it = config.contexts.find(*config.current);
    if (it != config.contexts.end()) selected = &it->second;
  }
  ServerAndToken result;
  result.server = server_override ? server_override : selected ? std::optional(selected->server) : std::nullopt;
  result.token = token_override ? token_override : selected ? std::optional(selected->token) : std::nullopt;
  return result;
}

std::string default_context_name(std::string_view server) {
  std::optional<core::Url> url = core::parse_url(server);
  return url ? url->host : std::string(server);
}

}  // namespace qm::cli
