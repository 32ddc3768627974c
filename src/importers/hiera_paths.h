#pragma once
// The paths of a Hiera 5 hierarchy: path patterns with their interpolated
// variables ("nodes/%{trusted.certname}.yaml"), matching data files against
// them, listing a data directory, and the label key a variable stands for.
//
//   match_hiera_path(parse_hiera_path("nodes/%{trusted.certname}.yaml"), "nodes/web01.yaml")
//     == {{"trusted.certname", "web01"}}
//   match_hiera_path(parse_hiera_path("%{a}.%{b}.yaml"), "x.y.z.yaml") == {{"a", "x"}, {"b", "y.z"}}
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace qm::importers {

struct PathSegment {
  enum class Kind { Literal, Variable };
  Kind kind = Kind::Literal;
  std::string text;  // a literal's text or a variable's name as written
  bool operator==(const PathSegment&) const = default;
};

struct Capture {
  std::string variable;  // as written between "%{" and "}"
  std::string text;      // what it matched
  bool operator==(const Capture&) const = default;
};

// Literal runs and "%{name}" variables; a "%{" without its "}" is literal
// text with everything after it.
std::vector<PathSegment> parse_hiera_path(std::string_view pattern);

// The captures of the first complete match, trying the shortest choices
// first; nothing when the whole path does not match. A literal's "*"
// matches any run of characters but "/", a variable one or more of them;
// no other character is special. An empty pattern matches nothing.
std::optional<std::vector<Capture>> match_hiera_path(const std::vector<PathSegment>& segments, std::string_view path);

// The YAML files (extension exactly "yaml" or "yml") below a data
// directory, as "/"-separated paths relative to it, entries in byte order of
// their names with each subdirectory's files at its place. Links are
// followed, each directory listed once (so that a link loop ends); a
// directory that cannot be listed gives nothing.
std::vector<std::string> list_data_files(platform::FileSystem& files, const std::filesystem::path& data_dir);

// The label key of a variable: the --fact mapping of its name (white space
// trimmed), or of the name without leading "::", "facts." and
// "trusted.extensions."; else host.name for fqdn, clientcert,
// networking.fqdn and trusted.certname; else that shortened name
// (facts.os.family gives os.family).
std::string label_key_for_variable(std::string_view variable, const std::map<std::string, std::string>& facts);

}  // namespace qm::importers
