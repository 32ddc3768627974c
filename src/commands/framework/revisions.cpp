#include "commands/framework/revisions.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "api/senders.h"
#include "archive/archive.h"
#include "commands/output/view_support.h"
#include "core/error.h"
#include "working_copy/revision_archive.h"

namespace qm::commands {

std::int64_t latest_revision(CommandContext& ctx) {
  core::Json reply = api::get_json(ctx.api(), "/api/v1/spec/revisions/latest");
  std::optional<std::int64_t> revision = as_int64(member_or_null(reply, "revision"));
  if (!revision) throw core::Error(fmt::format("no revision in {}", core::to_compact_json(reply)));
  return *revision;
}

working_copy::SpecTree pull_revision_archive(CommandContext& ctx, std::int64_t revision) {
  const std::string path = fmt::format("/api/v1/spec/revisions/{}/archive", revision);
  std::string body = api::get_bytes(ctx.api(), path);
  try {
    return working_copy::unpack_spec_archive(body);
  } catch (const archive::ArchiveLimitError&) {
    throw;
  } catch (const archive::ArchiveError& error) {
    // A body cut short or not gzip at all: the reply is at fault, and the
    // request it answered is named as for a reply that is not JSON.
    throw core::Error(api::request_name(api::HttpMethod::Get, path),
                      {"the server's reply is not a revision archive", error.chain()});
  }
}

}  // namespace qm::commands
