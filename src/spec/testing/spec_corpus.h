#pragma once
// A generated corpus of realistic spec files for the spec tests and the
// benchmarks: copies of the files under testdata/spec (every kind) with
// varied names, owners, precedences and comments. Every generated file reads
// as its template does.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qm::spec::testing {

struct GeneratedSpecFile {
  std::string path;  // relative, "/"-separated: "layers/batch-42/base-linux.toml"
  std::string text;
};

namespace detail {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the value of the first line starting with `key = "` after
// `[metadata]` by `value`.
inline void replace_metadata_value(std::string& text, const std::string& key, const std::string& value, bool append) {
  std::size_t metadata = text.find("[metadata]");
  if (metadata == std::string::npos) return;
  std::size_t line = text.find("\n" + key + " = \"", metadata);
  if (line == std::string::npos) return;
  std::size_t open = line + key.size() + 5;
  std::size_t close = text.find('"', open);
  if (close == std::string::npos) return;
  if (append) {
    text.insert(close, value);
  } else {
    text.replace(open, close - open, value);
  }
}

inline void replace_precedence(std::string& text, std::size_t index) {
  std::size_t line = text.find("\nprecedence = ");
  if (line == std::string::npos) return;
  std::size_t start = line + 14;
  std::size_t end = text.find('\n', start);
  text.replace(start, end - start, std::to_string(static_cast<long>(index % 2000) - 1000));
}

}  // namespace detail

// The corpus files under `root` (testdata/spec), sorted by path; none when
// `root` is missing.
inline std::vector<GeneratedSpecFile> load_spec_templates(const std::filesystem::path& root) {
  std::vector<GeneratedSpecFile> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file() || it->path().extension() != ".toml") continue;
    files.push_back({std::filesystem::relative(it->path(), root).generic_string(), detail::read_text(it->path())});
  }
  std::sort(files.begin(), files.end(),
            [](const GeneratedSpecFile& a, const GeneratedSpecFile& b) { return a.path < b.path; });
  return files;
}

// `count` files, cycling through the templates of `root`: file i is template
// i % n with its name suffixed by i (secrets "_i", others "-i"; settings keep
// their fixed names), one of five owners, a precedence from -1000 to 999 on
// layers and a comment line naming it, under "<dir>/batch-<i>/".
inline std::vector<GeneratedSpecFile> generate_spec_corpus(const std::filesystem::path& root, std::size_t count) {
  static const char* const kOwners[] = {"platform-observability", "web", "windows-ops", "dba", "network"};
  const std::vector<GeneratedSpecFile> templates = load_spec_templates(root);
  std::vector<GeneratedSpecFile> out;
  if (templates.empty()) return out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const GeneratedSpecFile& source = templates[i % templates.size()];
    std::string text = "# generated spec file " + std::to_string(i) + "\n" + source.text;
    const bool settings = source.path.rfind("settings/", 0) == 0;
    const bool secret = source.path.rfind("secrets/", 0) == 0;
    if (!settings) {
      detail::replace_metadata_value(text, "name", (secret ? "_" : "-") + std::to_string(i), true);
    }
    detail::replace_metadata_value(text, "owner", kOwners[i % 5], false);
    detail::replace_precedence(text, i);
    std::size_t slash = source.path.rfind('/');
    std::string path = source.path.substr(0, slash) + "/batch-" + std::to_string(i) + source.path.substr(slash);
    out.push_back({std::move(path), std::move(text)});
  }
  return out;
}

// Writes the files under `dir`, creating their directories.
inline void write_spec_corpus(const std::filesystem::path& dir, const std::vector<GeneratedSpecFile>& files) {
  for (const GeneratedSpecFile& file : files) {
    std::filesystem::path target = dir / file.path;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << file.text;
  }
}

}  // namespace qm::spec::testing
