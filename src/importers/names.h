#pragma once
// Names the importers derive from their input: slugs of file names, ids and
// aliases, and the parts of a file name.
//
//   slugify_name("Net Stats", ".")   == "net-stats"
//   slugify_name("cpu.old", ".")     == "cpu.old"
//   slugify_name("My Input!", "")    == "my-input"
//   slugify_name("Ünïcode", "")      == "n-code"  (lower-cased first: ü is no a-z)
//   file_stem("cpu.old.conf")        == "cpu.old"
//   file_extension(".hidden")        == nothing
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::importers {

// Each character lower-cased by its full Unicode mapping (which may give
// several); each resulting 0-9 or a-z, or one of `extra` (ASCII), is kept;
// any other character adds one "-" unless the output already ends in one;
// then every leading and trailing "-" is removed. The result may be empty.
// Bytes that are not UTF-8 count as one other character each.
std::string slugify_name(std::string_view text, std::string_view extra);

// The final component of a path as text (bytes that are not UTF-8
// replaced), trailing "/" and "." left aside ("a/b/" and "a/b/." give b);
// nothing for a path that ends in "..", is "/" or is empty.
std::optional<std::string> file_name_text(const std::filesystem::path& path);

// A file name split at its last ".": a name that begins with its only "."
// (".hidden") and ".." have no extension, so their stem is the whole name.
// "a." has the stem "a" and the empty extension.
std::string_view file_stem(std::string_view name);
std::optional<std::string_view> file_extension(std::string_view name);

// Bytes of a path as text: not UTF-8 replaced, every "\" turned into "/".
std::string slash_path_text(const std::filesystem::path& path);

// `path` relative to `base` when `base` is a leading run of its components,
// else the whole path.
std::filesystem::path relative_or_whole(const std::filesystem::path& path, const std::filesystem::path& base);

// "{prefix}/{name}.toml" with the prefix stripped of its trailing "/" and
// the name of every leading "imported-".
std::string layer_file_path(std::string_view prefix, std::string_view layer_name);

// Keeps files of one import apart: while `taken` holds for the path, its
// first ".toml" becomes "-2.toml" (a.toml, a-2.toml, a-2-2.toml, ...).
std::string separate_path(std::string path, const std::function<bool(const std::string&)>& taken);

}  // namespace qm::importers
