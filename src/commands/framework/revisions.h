#pragma once
// Revisions of the spec on the server: the latest revision number and the
// revision archive, unpacked into a spec tree. Used by `spec pull`,
// `rebase` and `rollout start`.
#include <cstdint>

#include "commands/framework/context.h"
#include "working_copy/spec_tree.h"

namespace qm::commands {

// GET /api/v1/spec/revisions/latest: the reply's "revision", which must be
// an integer in the signed 64-bit range; anything else fails with
// "no revision in {reply as compact JSON}".
std::int64_t latest_revision(CommandContext& ctx);

// GET /api/v1/spec/revisions/{revision}/archive, unpacked
// (working_copy::unpack_spec_archive). Writes nothing. A body that is no
// whole gzip tar archive fails naming the request: "GET {path}: the
// server's reply is not a revision archive: {why}"; an archive past a
// limit, or whose contents are refused, fails with the unpacker's message.
working_copy::SpecTree pull_revision_archive(CommandContext& ctx, std::int64_t revision);

}  // namespace qm::commands
