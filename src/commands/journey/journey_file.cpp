/*
 * Loads a Journey spec file named on the command line. It resolves the file against the working
 * directory, reads its text and works out the spec path, then runs the spec loader and accepts
 * only a Journey. All loader findings become one lint error naming the file as typed, and any
 * other kind is refused by its kind name.
 */
#include "commands/journey/journey_file.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "commands/framework/command_helpers.h"
#include "commands/framework/user_files.h"
#include "spec/kinds.h"
#include "spec/loader.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

namespace fs = std::filesystem;

namespace {

// The components of `file` below `root`, both already normalised; nothing
// when `root` is not a component-wise prefix of `file`.
std::optional<std::vector<std::string>> components_below(const fs::path& root, const fs::path& file) {
  // Walks both paths in step, and the first root component that differs, or a file that ends
  // first, means the file is not below the root. For example, root /w and file
  // /w/journeys/login.toml give {journeys, login.toml}.
  auto file_part = file.begin();
  for (const fs::path& root_part : root) {
    if (root_part.empty()) continue;  // the empty last part of a root with a final separator
    if (file_part == file.end() || *file_part != root_part) return std::nullopt;
    ++file_part;
  }
  std::vector<std::string> rest;
  for (; file_part != file.end(); ++file_part) rest.push_back(file_part->string());
  return rest;
}

std::string spec_path_for(CommandContext& ctx, const fs::path& full, std::string_view typed) {
  if (std::optional<working_copy::WorkingCopy> working_copy =
          working_copy::find_working_copy(*ctx.system.files, ctx.working_dir)) {
    // Both paths are normalised before comparing, so "." and ".." components cannot make a file
    // outside the root look like it is below it.
    if (auto rest =
            components_below(working_copy::normalize_path(working_copy->root), working_copy::normalize_path(full))) {
      std::string path;
      for (const std::string& part : *rest) {
        if (!path.empty()) path += '/';
        path += part;
      }
      return path;
    }
  }
  // "." and ".." name no file: the spec path then ends in "/".
  fs::path last = fs::path(std::string(typed)).filename();
  if (last == "." || last == "..") last.clear();
  return "journeys/" + last.string();
}

}  // namespace

LoadedJourney load_journey_file(CommandContext& ctx, std::string_view file) {
  // Reading comes before the working copy is looked up, so an unreadable file fails before any
  // base record is read.
  const fs::path full = resolve_user_path(ctx, file);
  std::string text = read_text_file(ctx, full);
  std::string spec_path = spec_path_for(ctx, full, file);
  spec::SpecResult<spec::SpecFile> loaded = spec::load_spec_file(spec_path, text);
  const fs::path typed{std::string(file)};
  if (!loaded.ok()) {
    std::vector<std::string> messages;
    for (const core::Diagnostic& diagnostic : loaded.diagnostics()) messages.push_back(diagnostic.message);
    // All findings go into one error, in the loader's order, with the file as typed rather than
    // its full path.
    throw journey_lint_error(typed, messages);
  }
  spec::SpecObject& object = loaded.value().object;
  auto* journey = std::get_if<spec::Journey>(&object.spec);
  // Both the kind and the held variant must be Journey before the spec is moved out.
  if (object.kind != spec::SpecKind::Journey || !journey) {
    throw core::Error(fmt::format("{} is a {}, not a Journey", typed.string(), spec::spec_kind_name(object.kind)));
  }
  return LoadedJourney{std::move(spec_path), std::move(text), std::move(*journey)};
}

}  // namespace qm::commands
