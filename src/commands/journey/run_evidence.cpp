/*
 * Writes the evidence a reply carries inline into a directory and returns the paths written.
 * write_run_evidence creates the directory and works on a copy of the reply. It hands each element
 * of the copy's "evidence" array to write_element. write_element decodes "data" strictly and
 * writes it under the last component of "part", then writes "text" beside it. It removes both
 * members from the copy, even when they are not strings. The stripped copy is then written as
 * result.json, and its path is moved to the front of the list.
 */
#include "commands/journey/run_evidence.h"

#include <fmt/format.h>

#include "commands/journey/strict_base64.h"
#include "commands/output/view_support.h"
#include "core/error.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;
namespace fs = std::filesystem;

namespace {

// The text file beside a part: every trailing ".json" removed, ".txt" added.
std::string text_file_name(std::string_view file_name) {
  // Only ".json" is stripped, as often as it trails. For example, "a.json.json" gives "a.txt" and
  // ".json" gives ".txt", while "page.html" keeps its extension and gives "page.html.txt".
  constexpr std::string_view kJson = ".json";
  while (file_name.ends_with(kJson)) file_name.remove_suffix(kJson.size());
  return std::string(file_name) + ".txt";
}

fs::path write_evidence_file(platform::FileSystem& files, const fs::path& dir, const std::string& name,
                             std::string_view contents) {
  fs::path path = dir / name;
  files.write_file(path, contents, platform::Access::Shared);
  return path;
}

// Writes what one element carries and removes it from the element.
void write_element(platform::FileSystem& files, const fs::path& dir, Json& element, std::vector<fs::path>& written) {
  const Json* part = find_member(element, "part");
  // A missing or non-string "part" falls back to "evidence", so such an element still writes a
  // file of that name.
  const std::string part_name = part && part->is_string() ? part->get<std::string>() : "evidence";
  std::optional<std::string> file_name = evidence_part_file_name(part_name);
  // A skipped element keeps both "data" and "text" in result.json.
  if (!file_name || !element.is_object()) return;

  auto data = element.find("data");
  if (data == element.end()) return;
  // The member is moved out and erased before its type is checked, so a non-string "data" vanishes
  // from result.json without writing anything, and "text" is left untouched.
  Json data_value = std::move(*data);
  element.erase(data);
  if (!data_value.is_string()) return;
  // The context carries the raw "part", not the file name, so an error reads "evidence a/b.png:
  // invalid base64: ...".
  std::string bytes = core::with_context(fmt::format("evidence {}", part_name), [&] {
    return decode_base64_strict(data_value.get_ref<const std::string&>());
  });
  written.push_back(write_evidence_file(files, dir, *file_name, bytes));

  // "text" is handled only after "data" was written, so an element without usable data keeps its
  // text.
  auto text = element.find("text");
  if (text == element.end()) return;
  Json text_value = std::move(*text);
  element.erase(text);
  if (!text_value.is_string()) return;
  written.push_back(write_evidence_file(files, dir, text_file_name(*file_name), text_value.get<std::string>()));
}

}  // namespace

std::optional<std::string> evidence_part_file_name(std::string_view part) {
  const std::size_t slash = part.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? part : part.substr(slash + 1);
  // Rejecting these, together with cutting at the last separator, keeps every file directly inside
  // the directory. For example, "x/.." and "dir/" give nothing.
  if (last.empty() || last == "." || last == ".." || last.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(last);
}

std::vector<fs::path> write_run_evidence(platform::FileSystem& files, const fs::path& dir, const Json& reply) {
  if (!reply.is_object()) throw reply_not_object_error();
  files.create_directories(dir, platform::Access::Shared);
  // The copy leaves the caller's reply unchanged. On an object, operator[] inserts null when
  // "evidence" is absent, which is why result.json then shows "evidence": null.
  Json copy = reply;
  Json& evidence = copy["evidence"];  // null when the reply has none
  std::vector<fs::path> written;
  if (evidence.is_array()) {
    for (Json& element : evidence) write_element(files, dir, element, written);
  }
  // result.json is written after every part, so a failure on any part leaves it absent.
  fs::path result = write_evidence_file(files, dir, "result.json", core::to_pretty_json(copy) + "\n");
  written.insert(written.begin(), result);
  return written;
}

std::string path_json_text(const fs::path& path) {
  std::string text = path.string();
  if (!core::is_valid_utf8(text)) throw core::Error("path contains invalid UTF-8 characters");
  return text;
}

core::Error reply_not_object_error() { return core::Error("the server's reply is not a JSON object"); }

}  // namespace qm::commands
