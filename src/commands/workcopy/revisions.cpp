#include "commands/workcopy/revisions.h"

#include <optional>

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/framework/command_helpers.h"
#include "commands/output/view_support.h"
#include "core/error.h"
#include "core/unicode.h"
#include "spec/spec_text.h"

namespace qm::commands {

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

std::int64_t latest_revision(CommandContext& ctx) {
  core::Json reply = api::get_json(ctx.api(), "/api/v1/spec/revisions/latest");
  std::optional<std::int64_t> revision = as_int64(member_or_null(reply, "revision"));
  if (!revision) throw core::Error(fmt::format("no revision in {}", core::to_compact_json(reply)));
  return *revision;
}

SpecTree pull_revision_archive(CommandContext& ctx, std::int64_t revision) {
  std::string body = api::get_bytes(ctx.api(), fmt::format("/api/v1/spec/revisions/{}/archive", revision));
  return unpack_spec_archive(body);
}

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
    if (!spec::is_valid_spec_path(entry->name)) throw invalid_archive_path_error(shown_name(entry->name));
    std::string content = tar.read_content();
    if (!core::is_valid_utf8(content)) {
      throw core::Error(fmt::format("archive entry {} is not valid UTF-8", entry->name));
    }
    tree.insert_or_assign(std::move(entry->name), std::move(content));
  }
  return tree;
}

}  // namespace qm::commands
