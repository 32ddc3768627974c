#include "importers/hiera_paths.h"

#include <algorithm>
#include <set>
#include <utility>

#include "core/error.h"
#include "core/unicode.h"
#include "importers/input_files.h"
#include "importers/names.h"

namespace qm::importers {

namespace {

namespace fs = std::filesystem;

// A pattern as the matcher walks it: literal text, "*" and variables.
struct Token {
  enum class Kind { Text, Star, Variable };
  Kind kind;
  std::string_view text;  // Text: what must follow; Variable: its name
};

std::vector<Token> tokenize(const std::vector<PathSegment>& segments) {
  std::vector<Token> tokens;
  for (const PathSegment& segment : segments) {
    if (segment.kind == PathSegment::Kind::Variable) {
      tokens.push_back({Token::Kind::Variable, segment.text});
      continue;
    }
    std::string_view rest = segment.text;
    while (true) {
      const std::size_t star = rest.find('*');
      if (!rest.substr(0, star).empty()) tokens.push_back({Token::Kind::Text, rest.substr(0, star)});
      if (star == std::string_view::npos) break;
      // "**" matches what "*" does.
      if (tokens.empty() || tokens.back().kind != Token::Kind::Star) tokens.push_back({Token::Kind::Star, {}});
      rest.remove_prefix(star + 1);
    }
  }
  return tokens;
}

// Depth-first over the tokens, shortest choice first. A (token, position)
// pair that failed once fails again whatever came before, so it is
// remembered: the walk stays polynomial however many variables a pattern has.
// The caller makes sure the tokens are not many more than the path's
// characters, which bounds the depth of the walk.
class Matcher {
 public:
  Matcher(std::vector<Token> tokens, std::string_view path)
      : tokens_(std::move(tokens)), path_(path), failed_(tokens_.size() * (path.size() + 1), false) {}

  bool match(std::size_t token, std::size_t pos) {
    if (token == tokens_.size()) return pos == path_.size();
    const std::size_t state = token * (path_.size() + 1) + pos;
    if (failed_[state]) return false;
    const Token& current = tokens_[token];
    if (current.kind == Token::Kind::Text) {
      if (path_.substr(pos).starts_with(current.text) && match(token + 1, pos + current.text.size())) return true;
    } else {
      // A variable takes at least one character; neither takes a "/".
      const std::size_t least = current.kind == Token::Kind::Variable ? 1 : 0;
      std::size_t end = path_.find('/', pos);
      if (end == std::string_view::npos) end = path_.size();
      for (std::size_t length = least; pos + length <= end; ++length) {
        if (current.kind == Token::Kind::Variable)
          captures_.push_back({std::string(current.text), std::string(path_.substr(pos, length))});
        if (match(token + 1, pos + length)) return true;
        if (current.kind == Token::Kind::Variable) captures_.pop_back();
      }
    }
    failed_[state] = true;
    return false;
  }

  std::vector<Capture> captures() && { return std::move(captures_); }

 private:
  std::vector<Token> tokens_;
  std::string_view path_;
  std::vector<Capture> captures_;
  std::vector<bool> failed_;
};

bool is_data_file_name(std::string_view name) {
  const std::optional<std::string_view> extension = file_extension(name);
  return extension == "yaml" || extension == "yml";
}

std::string_view strip_leading(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

}  // namespace

std::vector<PathSegment> parse_hiera_path(std::string_view pattern) {
  std::vector<PathSegment> segments;
  std::string_view rest = pattern;
  while (!rest.empty()) {
    const std::size_t open = rest.find("%{");
    const std::size_t close = open == std::string_view::npos ? open : rest.find('}', open + 2);
    if (close == std::string_view::npos) {
      segments.push_back({PathSegment::Kind::Literal, std::string(rest)});
      break;
    }
    if (open > 0) segments.push_back({PathSegment::Kind::Literal, std::string(rest.substr(0, open))});
    segments.push_back({PathSegment::Kind::Variable, std::string(rest.substr(open + 2, close - open - 2))});
    rest.remove_prefix(close + 1);
  }
  return segments;
}

std::optional<std::vector<Capture>> match_hiera_path(const std::vector<PathSegment>& segments, std::string_view path) {
  if (segments.empty()) return std::nullopt;
  std::vector<Token> tokens = tokenize(segments);
  // Every token but "*" takes a character at least, and no two "*" stand
  // side by side: a pattern of many more tokens than characters cannot match.
  if (tokens.size() > 2 * path.size() + 1) return std::nullopt;
  Matcher matcher(std::move(tokens), path);
  if (!matcher.match(0, 0)) return std::nullopt;
  return std::move(matcher).captures();
}

std::vector<std::string> list_data_files(platform::FileSystem& files, const fs::path& data_dir) {
  std::vector<std::string> out;
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited;  // (device, inode) of each directory listed
  // Directories being listed: their path, their relative prefix, their
  // entries and how far the listing has come. A subdirectory is listed at
  // its place in the order, before the entries after it.
  struct Listing {
    fs::path dir;
    std::string prefix;
    std::vector<platform::DirEntry> entries;
    std::size_t next = 0;
  };
  std::vector<Listing> stack;
  const auto open = [&](const fs::path& dir, std::string prefix) {
    try {
      const platform::FileInfo info = files.stat(dir, true);
      if (info.type != platform::FileType::Directory || !visited.insert({info.device, info.inode}).second) return;
      std::vector<platform::DirEntry> entries = files.list_directory(dir);
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
      stack.push_back({dir, std::move(prefix), std::move(entries)});
    } catch (const core::Error&) {
      // A directory that cannot be listed holds no data file.
    }
  };
  open(data_dir, "");
  while (!stack.empty()) {
    Listing& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const platform::DirEntry entry = top.entries[top.next++];
    const fs::path path = top.dir / entry.name;
    const std::string relative = top.prefix + slash_path_text(entry.name);
    const platform::FileType type = entry.type == platform::FileType::Symlink ? file_type(files, path) : entry.type;
    if (type == platform::FileType::Directory) {
      open(path, relative + "/");  // may grow the stack: `top` is not used after this
    } else if (type == platform::FileType::Regular && is_data_file_name(entry.name)) {
      out.push_back(relative);
    }
  }
  return out;
}

std::string label_key_for_variable(std::string_view variable, const std::map<std::string, std::string>& facts) {
  const std::string_view name = core::trim_white_space(variable);
  if (auto found = facts.find(std::string(name)); found != facts.end()) return found->second;
  std::string_view stripped = strip_leading(name, "::");
  stripped = strip_leading(stripped, "facts.");
  stripped = strip_leading(stripped, "trusted.extensions.");
  if (auto found = facts.find(std::string(stripped)); found != facts.end()) return found->second;
  if (stripped == "fqdn" || stripped == "clientcert" || stripped == "networking.fqdn" ||
      stripped == "trusted.certname") {
    return "host.name";
  }
  return std::string(stripped);
}

}  // namespace qm::importers
