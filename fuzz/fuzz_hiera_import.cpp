// The Hiera import end to end on a hierarchy held in memory. The input is
// NUL-separated: the text of hiera.yaml, then pairs of a path (relative to
// the hierarchy's folder) and a file's text; a path that begins with "link:"
// makes a symbolic link to the text instead; a path a real file system
// could not hold (below a file, in a folder's place) is passed over. The
// import either fails with an error or gives at least one layer; every
// layer has a path of its own below the prefix and loads as a spec file,
// or carries the load's first finding among its warnings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "importers/hiera_import.h"
#include "platform/testing/memory_file_system.h"
#include "spec/loader.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string_view> chunks_of(std::string_view input) {
  std::vector<std::string_view> chunks;
  std::size_t start = 0;
  for (std::size_t end; (end = input.find('\0', start)) != std::string_view::npos; start = end + 1) {
    chunks.push_back(input.substr(start, end - start));
  }
  chunks.push_back(input.substr(start));
  return chunks;
}

// The tree the input describes, kept to what a real file system can hold:
// nothing below a file or a link, no file in a folder's place.
class Tree {
 public:
  void add(std::string_view relative, std::string_view text) {
    const bool link = relative.starts_with("link:");
    if (link) relative.remove_prefix(5);
    std::string key = (fs::path("/env") / fs::path(relative)).lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    if (key == "/" || folders_.contains(key)) return;
    for (fs::path parent = fs::path(key).parent_path(); parent != parent.root_path(); parent = parent.parent_path()) {
      if (leaves_.contains(parent.string())) return;
    }
    for (fs::path parent = fs::path(key).parent_path(); parent != parent.root_path(); parent = parent.parent_path()) {
      folders_.insert(parent.string());
    }
    leaves_.insert(key);
    if (link) {
      files.add_symlink(key, std::string(text));
    } else {
      files.add_file(key, std::string(text));
    }
  }

  qm::platform::testing::MemoryFileSystem files;

 private:
  std::set<std::string> folders_;
  std::set<std::string> leaves_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> chunks = chunks_of(std::string_view(reinterpret_cast<const char*>(data), size));
  Tree tree;
  tree.add("hiera.yaml", chunks[0]);
  for (std::size_t i = 1; i + 1 < chunks.size(); i += 2) tree.add(chunks[i], chunks[i + 1]);

  qm::importers::HieraImport imported;
  try {
    imported = qm::importers::import_hiera_data(tree.files, "/env", {});
  } catch (const qm::core::Error&) {
    return 0;
  }
  if (imported.files.empty()) std::abort();
  std::set<std::string> paths;
  for (const qm::importers::ImportedFile& file : imported.files) {
    if (!file.path.starts_with("layers/hiera/") || !file.path.ends_with(".toml")) std::abort();
    if (!paths.insert(file.path).second) std::abort();
    const auto loaded = qm::spec::load_spec_file(file.path, file.content);
    if (loaded.ok()) continue;
    const qm::core::Diagnostic& first = loaded.diagnostics().front();
    const std::string warning = first.path.value_or("") + ": " + first.message;
    if (std::find(file.warnings.begin(), file.warnings.end(), warning) == file.warnings.end()) std::abort();
  }
  return 0;
}
