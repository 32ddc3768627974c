/*
 * Runs a Telegraf parser module on local sample files and reports the result. run_telegraf_parse
 * settles the version, reads the config and each sample (base64-encoded and named by sample_name),
 * fetches the parser module through the cache and runs it in the sandbox. It then builds one
 * summary with summarize_samples, which feeds both the JSON document and the text from
 * render_telegraf_parse. Every input file is read before the module is fetched, so a bad input
 * stops the command before the module request.
 */
#include "commands/tools/telegraf_parse_command.h"

#include <map>
#include <set>

#include <fmt/format.h>

#include "commands/framework/command_row.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/terminal_text.h"
#include "commands/tools/module_download.h"
#include "commands/tools/tool_inputs.h"
#include "commands/tools/tool_runners.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;

// Walks every '/'-separated part, including the empty part after a trailing '/', and keeps the
// last part that is neither empty nor ".". For "a/b/" the parts are a, b and "", so the name is b.
// For "a/.." the last kept part is "..", which gives "". For "/" nothing is kept.
std::string sample_name(const std::string& argument) {
  // The last component as the path's own reading gives it: "." parts are
  // no components, and a path ending in ".." (or the root) has no name.
  std::string last;
  std::size_t start = 0;
  // The <= lets the part after the last '/' (possibly empty) be visited too; the loop ends once
  // start reaches size()+1.
  while (start <= argument.size()) {
    std::size_t end = argument.find('/', start);
    if (end == std::string::npos) end = argument.size();
    std::string part = argument.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  // Invalid UTF-8 is replaced, so the name is valid text for the JSON request.
  return last == ".." ? "" : core::utf8_lossy(last);
}

// Signed and unsigned integers count as the same kind; null, arrays and objects all fall under
// "other".
std::string_view value_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "float";
    case Json::value_t::string: return "string";
    default: return "other";
  }
}

// Counts every metric across all samples, and every sample that has an error. Keys go into sets,
// so the lists come out sorted and without duplicates. A field whose values show two or more kinds
// across all metrics is a type conflict: value seen as 1 and as 1.5 gives
// {"value":["float","integer"]}.
Json summarize_samples(const std::vector<wasm::SampleResult>& results) {
  std::uint64_t metrics = 0, errors = 0;
  std::set<std::string> tag_keys, field_keys;
  std::map<std::string, std::set<std::string>> kinds;
  for (const wasm::SampleResult& result : results) {
    if (result.error) ++errors;
    for (const wasm::Metric& metric : result.metrics) {
      ++metrics;
      for (const auto& [name, value] : metric.tags) tag_keys.insert(name);
      for (const auto& [name, value] : metric.fields) {
        field_keys.insert(name);
        kinds[name].insert(std::string(value_kind(value)));
      }
    }
  }
  // Starts as an empty object, so the JSON has {} rather than null when nothing conflicts.
  Json conflicts = Json::object();
  for (const auto& [name, seen] : kinds) {
    if (seen.size() >= 2) conflicts[name] = Json(std::vector<std::string>(seen.begin(), seen.end()));
  }
  return Json{{"metrics", metrics},
              {"tag_keys", std::vector<std::string>(tag_keys.begin(), tag_keys.end())},
              {"field_keys", std::vector<std::string>(field_keys.begin(), field_keys.end())},
              {"type_conflicts", conflicts},
              {"errors", errors}};
}

std::string render_telegraf_parse(const wasm::TelegrafParseResponse& response, const Json& summary) {
  std::string out;
  for (const wasm::SampleResult& result : response.results) {
    out += fmt::format("# {}\n", one_line_text(result.sample));
    out += block_text(result.line_protocol);
    // Adds a line feed only when the line protocol lacks one, so each sample's block ends on its
    // own line. An empty line protocol adds nothing.
    if (!result.line_protocol.empty() && result.line_protocol.back() != '\n') out += '\n';
    for (const std::string& warning : result.warnings) {
      out += fmt::format("# warning: {}\n", block_text(warning));
    }
    if (result.error) out += fmt::format("# error: {}\n", block_text(*result.error));
  }
  // An empty key list prints as "-", as the tests with no tags show ("tags: -").
  out += fmt::format("# telegraf {}: {} metric(s); tags: {}; fields: {}\n", one_line_text(response.telegraf_version),
                     summary.at("metrics").get<std::uint64_t>(), one_line_text(cell_text(summary.at("tag_keys"))),
                     one_line_text(cell_text(summary.at("field_keys"))));
  for (const auto& [name, field_kinds] : summary.at("type_conflicts").items()) {
    out += fmt::format("# type conflict: {} is {}\n", one_line_text(name), cell_text(field_kinds));
  }
  return out;
}

int run_telegraf_parse(TelegrafParseArgs args, CommandContext& ctx) {
  const std::string version = settle_tool_version(ctx, args.version, core::AgentKind::Telegraf);
  const std::string config = read_tool_text(ctx, ctx.working_dir / args.config);
  std::vector<wasm::SampleInput> samples;
  for (const std::string& argument : args.samples) {
    const std::string bytes = read_tool_bytes(ctx, ctx.working_dir / argument);
    samples.push_back(wasm::SampleInput{sample_name(argument), wasm::base64_encode(bytes)});
  }
  // Only the exact parser "parquet" selects the parquet module; any other value, including
  // "Parquet", uses "parsers".
  const std::string module = args.parser == "parquet" ? "parsers-parquet" : "parsers";

  // The module is fetched only after every input has been read.
  const RunnerSetup setup = tool_runner_setup(ctx, fetch_wasm_module(ctx, "telegraf", version, module));

  wasm::TelegrafParseRequest request;
  request.parser = args.parser;
  request.config_toml = config;
  request.metric_name = args.metric_name;
  request.default_time = args.time;
  request.samples = std::move(samples);
  const wasm::TelegrafParseResponse response = run_telegraf_parse_blocking(setup, std::move(request));

  const Json summary = summarize_samples(response.results);
  if (ctx.json) {
    Json document = wasm::sample_output_to_json(response);
    document["summary"] = summary;
    print_json(ctx, document);
  } else {
    write_stdout(ctx, render_telegraf_parse(response, summary));
  }
  // Exits with 3 when any sample reported an error, in JSON and text mode alike; warnings do not
  // affect the status.
  return summary.at("errors").get<std::uint64_t>() > 0 ? 3 : 0;
}

namespace {

// Parser, config and at least one sample are required, and config and samples are taken as paths.
ArgList<TelegrafParseArgs> telegraf_parse_args() {
  using Args = TelegrafParseArgs;
  return {
      arg<&Args::version>(
          ArgSpec::option("version", "version", "VERSION",
                          "Telegraf version (default: the most common among the tenant's Telegraf agents)")),
      arg<&Args::parser>(ArgSpec::option("parser", "parser", "PARSER", "Parser (data_format), e.g. json_v2").require()),
      arg<&Args::config>(ArgSpec::option("config", "config", "CONFIG", "Parser config (TOML)").path_value().require()),
      arg<&Args::metric_name>(ArgSpec::option("metric_name", "metric-name", "METRIC_NAME", "")),
      arg<&Args::time>(ArgSpec::option("time", "time", "TIME", "Time for metrics without a timestamp (RFC 3339)")),
      arg<&Args::samples>(ArgSpec::positional_arg("samples", "SAMPLES", "").path_value().take_all().require()),
  };
}

}  // namespace

constinit const CommandRecord kTelegrafParseCommand{"telegraf-parse", "Run a Telegraf parser on samples in local wasm",
                                                    Server::Called, Shape::Leaf,
                                                    leaf<run_telegraf_parse, Effect::LocalRead, telegraf_parse_args>};

}  // namespace qm::commands
