#pragma once
// `quillctl journey try FILE [--out DIR] [--runner RUNNER]`: runs a Journey
// file once on an exploration runner, before it is part of the spec.
//
// The file is loaded and checked first (journey_file.h); nothing is sent
// when that fails. Then one POST of /api/v1/tools/journeys/try with
// {"content": the file's text as read, "path": its spec path, "runner": the
// --runner text, left out without it}. With --out the evidence of the reply
// is written to DIR (run_evidence.h) before anything is printed.
//
// Table mode: the reply as render_try_reply shows it (journey_run.h), then
// "wrote {path}" per written file, result.json first. JSON mode: the reply
// without the "data" and "text" of its evidence elements, "evidence" null
// when it had none, and "files": the written paths ([] without --out).
//
// Exit status 0 when the reply's "result" is "passed", else 3, in both
// modes.
#include "commands/framework/context.h"
#include "commands/journey/journey_args.h"

namespace qm::commands {

int run_journey_try(const journey::Try& args, CommandContext& ctx);

}  // namespace qm::commands
