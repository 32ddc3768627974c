#pragma once
// `quillctl journey`: journeys with their runners and results, runs on
// demand, runs and their evidence, trying a Journey file, exploration
// sessions, and the import of Chrome Recorder exports.
//
//   list      GET /api/v1/journeys[?status=S], every page       journeys_view
//   show      GET /api/v1/journeys/{name}                       print_journey
//   run       POST /api/v1/journeys/{name}/runs {} or {"runner": R}
//                                                               print_journey_run_results
//   runs      GET /api/v1/journeys/{name}/runs, every page; without --all the
//             runs whose result is "passed" are dropped           journey_runs_view
//   run-show  GET /api/v1/journey-runs/{run}; with --evidence DIR, then
//             GET /api/v1/journey-runs/{run}/evidence/{idx} per evidence
//             entry, saved as DIR/{run_evidence_file_name} (journey_run.h)
//   try       journey_try.h      explore  explore_command.h
//   import-chrome  import_chrome_command.h
// NAME and RUN go into the path as one encoded segment ("", "." and ".." are
// usage errors). `run` ends with status 3 unless the reply's "items" is an
// array whose every element has the result "passed" (an empty one passes).
//
// run-show prints after all downloads: in table mode the run
// (render_journey_run) and "wrote {path}" per file; in JSON mode the reply
// with "evidence_files", the written paths, when --evidence is given. A
// failed download or write ends the command; the files before it stay.
#include "commands/framework/command_record.h"

namespace qm::commands {

// The subcommands are rows of their arguments records (journey_args.h) bound
// to their handlers.
extern const CommandRecord kJourneyCommand;

}  // namespace qm::commands
