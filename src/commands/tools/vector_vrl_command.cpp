/*
 * Runs a VRL program on events read from local files by handing both to a sandboxed wasm module
 * and reporting its answer. run_vector_vrl settles the Vector version, then reads the program and
 * every events file through read_events. It fetches the matching `vrl` module, sends one request
 * and waits for the response. The response goes out either as JSON or as text built by
 * render_vector_vrl. The exit status reflects the compile result and any per-event failure.
 */
#include "commands/tools/vector_vrl_command.h"

#include <fmt/format.h>

#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/output/streams.h"
#include "commands/output/terminal_text.h"
#include "commands/tools/module_download.h"
#include "commands/tools/tool_inputs.h"
#include "commands/tools/tool_runners.h"
#include "core/unicode.h"
#include "wasm/vrl_protocol.h"

namespace qm::commands {

using core::Json;

std::vector<Json> read_events(const std::string& text, const std::filesystem::path& path) {
  // A text that parses as a whole takes priority over JSON lines: an array spreads into its
  // elements, and any other value is one event. The text is read line by line only when the whole
  // of it fails to parse.
  if (std::optional<Json> whole = core::parse_json(text)) {
    if (whole->is_array()) return whole->get<std::vector<Json>>();
    return {std::move(*whole)};
  }
  std::vector<Json> events;
  // `number` counts every line, blank ones included, so an error names the line as an editor shows
  // it. For "{\"a\":1}\n\n{oops\n" the bad line is 3.
  std::size_t number = 0, start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // With no further line feed, the rest of the text is the last line. A final line feed ends the
    // loop without producing an extra empty line.
    std::string_view line = std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    ++number;
    // Strips the carriage return of CRLF files. Lines holding only white space are skipped without
    // being parsed.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (core::trim_white_space(line).empty()) continue;
    try {
      // In this mode an array on one line stays one event: "[1,2]\n{\"b\":2}" gives the two events
      // [1,2] and the object.
      events.push_back(core::parse_json_or_throw(line));
    } catch (const core::Error& error) {
      throw json_line_error(path, number, error.message());
    }
  }
  return events;
}

std::string render_vector_vrl(const core::VrlResponse& response) {
  // The diagnostics come first and get no line feed of their own, so the first output follows them
  // directly.
  std::string out = block_text(response.diagnostics_text);
  std::size_t errors = 0;
  for (const core::VrlResult& result : response.results) {
    // A result that is neither dropped nor has output prints no line, yet it still counts in the
    // closing event total. An error is reported whether or not the event also has output.
    if (result.dropped) {
      out += "# dropped (abort)\n";
    } else if (result.output) {
      out += terminal_json_text(core::to_compact_json(*result.output));
      out += '\n';
    }
    if (result.error) {
      ++errors;
      out += fmt::format("# error: {}\n", block_text(*result.error));
    }
  }
  out += fmt::format("# vector {} (vrl {}): {} event(s), {} error(s)\n", one_line_text(response.vector_version),
                     one_line_text(response.vrl_version), response.results.size(), errors);
  return out;
}

int run_vector_vrl(VectorVrlArgs args, CommandContext& ctx) {
  const std::string version = settle_tool_version(ctx, args.version, core::AgentKind::Vector);
  const std::string program = read_tool_text(ctx, ctx.working_dir / args.program);
  std::vector<Json> events;
  for (const std::string& argument : args.events) {
    // Each path is resolved against the working directory. The events of several files join in
    // command-line order.
    const std::filesystem::path path = ctx.working_dir / argument;
    std::vector<Json> file_events = read_events(read_tool_text(ctx, path), path);
    events.insert(events.end(), std::make_move_iterator(file_events.begin()),
                  std::make_move_iterator(file_events.end()));
  }

  // Every input is read before the module is fetched, so a missing or malformed events file fails
  // before any download.
  const RunnerSetup setup = tool_runner_setup(ctx, fetch_wasm_module(ctx, "vector", version, "vrl"));

  wasm::VrlRequest request;
  request.program = program;
  request.events = std::move(events);
  request.default_time = args.time;
  request.timezone = args.timezone;
  const core::VrlResponse response = run_vrl_blocking(setup, std::move(request));

  // Any event error fails the run even when the program compiled and other events passed. The
  // status is 3 in both output modes and 0 otherwise.
  bool failed = !response.compiled;
  for (const core::VrlResult& result : response.results) failed = failed || result.error.has_value();
  if (ctx.json) {
    print_json(ctx, wasm::serialize_vrl_response(response));
  } else {
    write_stdout(ctx, render_vector_vrl(response));
  }
  return failed ? 3 : 0;
}

namespace {

// Binds each option, and the positional event files, to a VectorVrlArgs field. --program and at
// least one events file are required; the other fields stay unset when left out.
ArgList<VectorVrlArgs> vector_vrl_args() {
  using Args = VectorVrlArgs;
  return {
      arg<&Args::version>(
          ArgSpec::option("version", "version", "VERSION",
                          "Vector version (default: the most common among the tenant's Vector agents)")),
      arg<&Args::program>(
          ArgSpec::option("program", "program", "PROGRAM", "The VRL program (the `source` of a remap transform)")
              .path_value()
              .require()),
      arg<&Args::time>(
          ArgSpec::option("time", "time", "TIME", "What now() returns (RFC 3339; default: the current time)")),
      arg<&Args::timezone>(ArgSpec::option("timezone", "timezone", "TIMEZONE",
                                           "Timezone for functions taking one (IANA name; default UTC)")),
      arg<&Args::events>(
          ArgSpec::positional_arg("events", "EVENTS", "Event files: a JSON array, one JSON value, or JSON lines")
              .path_value()
              .take_all()
              .require()),
  };
}

}  // namespace

// Registered as a leaf with a local-read effect, run through run_vector_vrl with the arguments
// above.
constinit const CommandRecord kVectorVrlCommand{
    "vector-vrl", "Run a VRL program (a remap source) on events in local wasm", Server::Called, Shape::Leaf,
    leaf<run_vector_vrl, Effect::LocalRead, vector_vrl_args>};

}  // namespace qm::commands
