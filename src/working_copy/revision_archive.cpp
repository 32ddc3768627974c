#include "working_copy/revision_archive.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/error.h"
#include "core/unicode.h"
#include "spec/spec_text.h"

namespace qm::working_copy {

namespace {

// The name as an error message may show it: unchanged, unless it holds
// characters that would act on a terminal (C0 and C1 controls, DEL).
std::string shown_name(const std::string& name) {
  for (std::size_t pos = 0; pos < name.size();) {
    std::optional<char32_t> ch = core::decode_utf8(name, pos);
    if (!ch || *ch < 0x20 || (*ch >= 0x7f && *ch <= 0x9f)) return core::quoted_form(name);
  }
  return name;
}

}  // namespace

SpecTree unpack_spec_archive(std::string_view bytes, const archive::Limits& limits) {
  archive::GzipReader gzip(bytes, limits);
  archive::TarReader tar(gzip, limits);
  SpecTree tree;
  while (std::optional<archive::TarEntry> entry = tar.next()) {
    if (!entry->is_regular_file()) continue;
    if (!core::is_valid_utf8(entry->name)) {
      throw core::Error(fmt::format("archive entry name {} is not valid UTF-8", core::quoted_form(entry->name)));
    }
    // The name as it stands: "./a.toml" or "a/../b.toml" are refused, never cleaned up.
    if (!spec::is_valid_spec_path(entry->name)) {
      throw core::Error(fmt::format("archive contains an invalid path {}", shown_name(entry->name)));
    }
    std::string content = tar.read_content();
    if (!core::is_valid_utf8(content)) {
      throw core::Error(fmt::format("archive entry {} is not valid UTF-8", entry->name));
    }
    tree.insert_or_assign(std::move(entry->name), std::move(content));
  }
  return tree;
}

}  // namespace qm::working_copy
