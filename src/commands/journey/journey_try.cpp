/*
 * Runs `journey try`. It loads and checks the file, posts its text and spec path, and optionally
 * writes the reply's evidence. Then it prints either the rendered reply or a trimmed JSON copy,
 * and maps the reply's result to the exit status.
 */
#include "commands/journey/journey_try.h"

#include <filesystem>
#include <vector>

#include "api/senders.h"
#include "commands/framework/user_files.h"
#include "commands/journey/journey_file.h"
#include "commands/journey/journey_run.h"
#include "commands/journey/run_evidence.h"
#include "commands/output/streams.h"

namespace qm::commands {

using core::Json;
namespace fs = std::filesystem;

namespace {

// The reply as JSON mode prints it: no inline evidence content, and the
// files that were written.
Json try_reply_for_json(const Json& reply, const std::vector<fs::path>& written) {
  // A reply that is not an object fails only in JSON mode; table mode renders it with
  // placeholders.
  if (!reply.is_object()) throw reply_not_object_error();
  Json copy = reply;
  // operator[] adds a null "evidence" when the reply has none, which is why JSON output then shows
  // null.
  Json& evidence = copy["evidence"];
  if (evidence.is_array()) {
    for (Json& element : evidence) {
      if (!element.is_object()) continue;
      element.erase("data");
      element.erase("text");
    }
  }
  Json files = Json::array();
  for (const fs::path& path : written) files.push_back(path_json_text(path));
  copy["files"] = std::move(files);
  return copy;
}

}  // namespace

int run_journey_try(const journey::Try& args, CommandContext& ctx) {
  LoadedJourney loaded = load_journey_file(ctx, args.file);
  Json body = {{"content", loaded.text}, {"path", loaded.spec_path}};
  if (args.runner) body["runner"] = *args.runner;
  Json reply = api::post_json(ctx.api(), "/api/v1/tools/journeys/try", body);

  std::vector<fs::path> written;
  // Evidence is written before anything is printed, so a failed write leaves stdout empty.
  if (args.out) written = write_run_evidence(*ctx.system.files, resolve_user_path(ctx, *args.out), reply);
  if (ctx.json) {
    print_json(ctx, try_reply_for_json(reply, written));
  } else {
    write_stdout(ctx, render_try_reply(reply));
    for (const fs::path& path : written) print_line(ctx, "wrote " + path.string());
  }
  return run_result_exit_code(reply);
}

}  // namespace qm::commands
