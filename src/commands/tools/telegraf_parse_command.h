#pragma once
// `quillctl telegraf-parse`: runs a Telegraf parser (the catalog's parser
// module for a Telegraf version) on local sample files in the sandbox and
// prints per sample the metrics as line protocol, the warnings and the
// error, then a summary line and the fields whose value kinds conflict:
//
//   # a.json
//   cpu,host=a usage=1.5 1714557600000000000
//   # warning: {text}
//   # error: {text}
//   # telegraf {version}: {n} metric(s); tags: host; fields: usage,value
//   # type conflict: value is float,integer
//
// With --output json: the response (abi, telegraf_version, results) and a
// `summary` member. Exit status 3 when a sample failed, in both modes. In
// text mode the module's texts have their control characters escaped
// (commands/output/terminal_text.h): line feeds and tabs stay in the line
// protocol and in the warning and error lines, the one-line parts (sample,
// version, names) escape them too.
#include <optional>
#include <string>
#include <vector>

#include "commands/framework/command_record.h"
#include "commands/framework/context.h"
#include "core/json.h"
#include "wasm/telegraf_protocol.h"

namespace qm::commands {

struct TelegrafParseArgs {
  std::optional<std::string> version;
  std::string parser;
  std::string config;
  std::optional<std::string> metric_name;
  std::optional<std::string> time;
  std::vector<std::string> samples;  // at least one
};

int run_telegraf_parse(TelegrafParseArgs args, CommandContext& ctx);

// The summary object: metrics, tag_keys, field_keys, type_conflicts, errors.
core::Json summarize_samples(const std::vector<wasm::SampleResult>& results);
// "boolean", "integer", "float", "string" or "other".
std::string_view value_kind(const core::Json& value);
// The text output, in one piece.
std::string render_telegraf_parse(const wasm::TelegrafParseResponse& response, const core::Json& summary);
// A sample's name: the argument's last component ("" for "..", "/", ".").
std::string sample_name(const std::string& argument);

extern const CommandRecord kTelegrafParseCommand;

}  // namespace qm::commands
