#pragma once
// `quillctl vector-vrl`: runs a VRL program (a remap transform's `source`)
// on events from local files in the sandbox (the catalog's `vrl` module for
// a Vector version) and prints the module's diagnostics text, then per
// event its output as compact JSON, "# dropped (abort)" and "# error: {}"
// lines, and the account "# vector {} (vrl {}): {} event(s), {} error(s)".
// With --output json: the response with every member. Exit status 3 when
// the program did not compile or an event failed, in both modes. In text
// mode the module's texts have their control characters escaped
// (commands/output/terminal_text.h); line feeds and tabs stay.
//
// An events file is one JSON array (its elements are the events), one other
// JSON value (one event), or JSON lines (blank lines skipped; a bad line is
// the UsageError "{path}:{line}: {message}").
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/framework/command_record.h"
#include "commands/framework/context.h"
#include "core/json.h"
#include "core/tool_records.h"

namespace qm::commands {

struct VectorVrlArgs {
  std::optional<std::string> version;
  std::string program;
  std::optional<std::string> time;
  std::optional<std::string> timezone;
  std::vector<std::string> events;  // at least one
};

int run_vector_vrl(VectorVrlArgs args, CommandContext& ctx);

// The events of one file's text; `path` names it in errors.
std::vector<core::Json> read_events(const std::string& text, const std::filesystem::path& path);
std::string render_vector_vrl(const core::VrlResponse& response);

extern const CommandRecord kVectorVrlCommand;

}  // namespace qm::commands
