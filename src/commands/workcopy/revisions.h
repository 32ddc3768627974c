#pragma once
// Revisions of the spec on the server: the latest revision number and the
// revision archive (a gzip-compressed tar archive of the revision's spec
// files), shared by `spec pull`, `rebase` and the families that need them.
#include <cstdint>
#include <string_view>

#include "archive/archive.h"
#include "commands/framework/context.h"
#include "commands/workcopy/spec_tree.h"

namespace qm::commands {

// GET /api/v1/spec/revisions/latest: the reply's "revision", which must be
// an integer in the signed 64-bit range; anything else fails with
// "no revision in {reply as compact JSON}".
std::int64_t latest_revision(CommandContext& ctx);

// GET /api/v1/spec/revisions/{revision}/archive, unpacked. Writes nothing.
SpecTree pull_revision_archive(CommandContext& ctx, std::int64_t revision);

// The regular files of the archive by name; other entries are skipped
// without a look at their names. Every name must pass the spec path rule
// as it stands ("./a.toml" fails): else "archive contains an invalid path
// {name}" (a name with control characters shown in its quoted form). A
// content that is not UTF-8 fails with "archive entry {name} is not valid
// UTF-8"; a later entry of the same name replaces an earlier one. The
// limits bound the decompressed size, the entries and each entry's size.
// The first failure ends the unpacking; no partial tree comes back.
SpecTree unpack_spec_archive(std::string_view bytes, const archive::Limits& limits = {});

}  // namespace qm::commands
