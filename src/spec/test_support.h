#pragma once
// Helpers shared by the spec library's tests.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "spec/record_io.h"

namespace qm::spec::testing {

inline core::Json json(std::string_view text) { return core::Json::parse(text); }

// The error text of reading `value` as T, or "<read>" when it reads.
template <class T>
std::string read_value_error(const core::Json& value) {
  try {
    (void)read_typed<T>(value);
  } catch (const ReadError& e) {
    return e.message();
  }
  return "<read>";
}

template <class T>
std::string read_error(std::string_view json_text) {
  return read_value_error<T>(json(json_text));
}

// One spec file of a fixture tree.
struct TreeFile {
  std::string path;  // relative to the tree root, with "/" separators
  std::filesystem::path full;
  std::string text;
};

// Every .toml file below `root`, in ascending order of the relative path.
inline std::vector<TreeFile> tree_files(const std::filesystem::path& root) {
  std::vector<TreeFile> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".toml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    files.push_back({std::filesystem::relative(entry.path(), root).generic_string(), entry.path(), text.str()});
  }
  std::sort(files.begin(), files.end(), [](const TreeFile& a, const TreeFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace qm::spec::testing
