// Converting one Beats configuration file: its output, its global
// processors and its inputs (log inputs as filestream inputs).
#include <algorithm>

#include <fmt/format.h>

#include "core/error.h"
#include "importers/beats_import.h"
#include "importers/beats_tree.h"
#include "importers/names.h"
#include "importers/yaml_reader.h"

namespace qm::importers {

namespace {

using core::Json;

// Input types that Elastic Agent runs with their options unchanged.
// clang-format off
constexpr std::string_view kAgentInputTypes[] = {"filestream", "journald",   "tcp",       "udp",
                                                 "syslog",     "unix",       "http_endpoint", "httpjson",
                                                 "cel",        "kafka",      "aws-s3",    "gcp-pubsub",
                                                 "azure-eventhub"};
// clang-format on

// Log options that filestream has under another name.
// clang-format off
constexpr std::pair<std::string_view, std::string_view> kRenamedLogOptions[] = {
    {"exclude_files", "prospector.scanner.exclude_files"},
    {"recursive_glob.enabled", "prospector.scanner.recursive_glob"},
    {"symlinks", "prospector.scanner.symlinks"},
    {"scan_frequency", "prospector.scanner.check_interval"},
    {"close_inactive", "close.on_state_change.inactive"},
    {"close_renamed", "close.on_state_change.renamed"},
    {"close_removed", "close.on_state_change.removed"},
    {"close_eof", "close.reader.on_eof"},
    {"close_timeout", "close.reader.after_interval"},
    {"harvester_buffer_size", "buffer_size"},
    {"max_bytes", "message_max_bytes"},
    {"backoff", "backoff.init"},
    {"max_backoff", "backoff.max"},
};
// clang-format on

// Log options that filestream has under the same name.
// clang-format off
constexpr std::string_view kKeptLogOptions[] = {
    "id",         "paths",           "encoding", "include_lines", "exclude_lines", "ignore_older",
    "clean_inactive", "clean_removed", "harvester_limit", "fields", "fields_under_root", "tags",
    "processors", "pipeline",        "keep_null", "publisher_pipeline"};
// clang-format on

// clang-format off
constexpr std::string_view kNdjsonOptions[] = {"overwrite_keys", "add_error_key", "message_key",
                                               "expand_keys",    "document_id",   "ignore_decoding_error"};
// clang-format on
// clang-format off
constexpr std::string_view kMultilineOptions[] = {"pattern",  "negate",  "match",       "max_lines",
                                                  "timeout",  "flush_pattern", "count_lines", "skip_newline"};
// clang-format on

// Moves `key` from one table to another when it is there.
void move_key(Json& from, Json& to, std::string_view key) {
  // A no-op when the key is absent. The key is erased after moving, so loops that later report
  // what is left in `from` do not see it.
  const auto found = from.find(key);
  if (found == from.end()) return;
  to[std::string(key)] = std::move(*found);
  from.erase(found);
}

// The json or multiline table of a log input as a filestream parser.
template <std::size_t N>
Json parser_table(Json options, Json table, const std::string_view (&moved)[N], std::string_view what,
                  std::string_view parser, std::string_view label, std::vector<std::string>& warnings) {
  // Known keys move into `table`, and every key still left in `options` is reported once as
  // unknown. For example, json {message_key: msg, strange: 1} becomes {ndjson: {target: "",
  // message_key: msg}} with one warning for strange.
  for (std::string_view key : moved) move_key(options, table, key);
  for (const auto& [key, value] : options.items()) {
    warnings.push_back(fmt::format("{}: {}.{} has no {} parser equivalent; not imported", label, what, key, parser));
  }
  return Json{{std::string(parser), std::move(table)}};
}

// Empties `input` as it goes: known options are taken or moved out, and whatever remains is copied
// over unchanged with a warning. Warnings come in this order: conversion, parser options,
// backoff_factor, tail_files, unknown keys.
Json convert_log_input(Json& input, std::string_view label, std::vector<std::string>& warnings) {
  warnings.push_back(fmt::format(
      "{}: log converted to filestream; files are read again from the start unless their state is migrated", label));
  Json stream = Json::object();
  Json parsers = Json::array();
  if (std::optional<Json> json = take_dotted(input, "json"); json && json->is_object()) {
    // keys_under_root is taken out before parser_table runs, so it is not reported as unknown.
    // Only the boolean true gives an empty target; anything else gives "json".
    std::optional<Json> under_root = take_dotted(*json, "keys_under_root");
    Json table{{"target", under_root && *under_root == true ? "" : "json"}};
    parsers.push_back(
        parser_table(std::move(*json), std::move(table), kNdjsonOptions, "json", "ndjson", label, warnings));
  }
  if (std::optional<Json> multiline = take_dotted(input, "multiline"); multiline && multiline->is_object()) {
    // A multiline table without a type gets type "pattern".
    std::optional<Json> type = take_dotted(*multiline, "type");
    Json table{{"type", type ? std::move(*type) : Json("pattern")}};
    parsers.push_back(parser_table(std::move(*multiline), std::move(table), kMultilineOptions, "multiline", "multiline",
                                   label, warnings));
  }
  // The parsers list is only set when a json or multiline table was present.
  if (!parsers.empty()) stream["parsers"] = std::move(parsers);
  for (const auto& [old_name, new_name] : kRenamedLogOptions) {
    // put_dotted builds nested tables. For example, scan_frequency: 10s becomes
    // prospector.scanner.check_interval = "10s".
    if (std::optional<Json> value = take_dotted(input, old_name)) put_dotted(stream, new_name, std::move(*value));
  }
  // backoff_factor is removed whatever its value and always warned about.
  if (take_dotted(input, "backoff_factor")) {
    warnings.push_back(fmt::format("{}: backoff_factor has no filestream equivalent; not imported", label));
  }
  // tail_files is removed in every case but only warned about when true.
  if (std::optional<Json> tail = take_dotted(input, "tail_files"); tail && *tail == true) {
    warnings.push_back(fmt::format(
        "{}: tail_files has no filestream equivalent (ignore_inactive comes closest); not imported", label));
  }
  for (std::string_view key : kKeptLogOptions) move_key(input, stream, key);
  // Leftover keys are kept under their own names, each with a warning.
  for (auto& [key, value] : input.items()) {
    warnings.push_back(fmt::format("{}: {} is not a known log option; kept as is, check it", label, key));
    stream[key] = std::move(value);
  }
  return stream;
}

// Holds references to objects owned by convert_beats_file. prefix and several decide whether ids
// are prefixed, processors and route are copied into every input, and source names the file in
// duplicate warnings.
struct InputContext {
  const std::string& prefix;
  bool several;
  const Json& processors;
  const std::optional<ImportedRoute>& route;
  std::string_view source;
};

// n is the 1-based position in the file's combined input list, so numbering continues from the
// main file's inputs into included ones. A non-table input is skipped but still uses up its
// number.
void convert_input(const InputContext& context, std::string_view origin, std::size_t n, Json input,
                   ConvertedBeatsFile& out, std::vector<std::string>& warnings) {
  if (!input.is_object()) {
    warnings.push_back(fmt::format("{}: input {} is not a table; skipped", origin, n));
    return;
  }
  // type is removed so it is not copied into the stream. A missing or non-string type means log.
  std::optional<Json> written_type = take_dotted(input, "type");
  std::string type = written_type && written_type->is_string() ? written_type->get<std::string>() : "log";

  std::string id;
  // name is only consulted when there is no id key at all. An id that is not a string falls
  // through to the type-n fallback.
  const auto named = input.contains("id") ? input.find("id") : input.find("name");
  if (named != input.end() && named->is_string()) id = slugify_name(named->get_ref<const std::string&>(), "");
  // A slug that comes out empty falls back to the input type and its position. For example, udp
  // named '!!!' at position 4 gives udp-4.
  if (id.empty()) id = fmt::format("{}-{}", slugify_name(type, ""), n);
  // With several sources, prefix a and id x give a-x.
  if (context.several) id = fmt::format("{}-{}", context.prefix, id);
  const std::string label = fmt::format("{}: input {}", origin, id);

  // Only the boolean false disables an input. enabled is removed whatever its value.
  if (std::optional<Json> enabled = take_dotted(input, "enabled"); enabled && *enabled == false) {
    warnings.push_back(fmt::format("{} is disabled; not imported", label));
    return;
  }
  if (take_dotted(input, "index")) {
    warnings.push_back(fmt::format("{}: index is not imported: Elastic Agent writes data streams", label));
  }

  Json stream;
  // Log inputs are converted and retyped as filestream. For winlog the written id is dropped
  // because the stream id is rebuilt below. Other types pass through unchanged and are warned
  // about when they are not in kAgentInputTypes.
  if (type == "log") {
    stream = convert_log_input(input, label, warnings);
    type = "filestream";
  } else if (type == "winlog") {
    input.erase("id");
    stream = std::move(input);
  } else {
    if (std::find(std::begin(kAgentInputTypes), std::end(kAgentInputTypes), type) == std::end(kAgentInputTypes)) {
      warnings.push_back(fmt::format("{}: input type {} kept as is; Elastic Agent may not run it", label, type));
    }
    stream = std::move(input);
  }
  // The stream id is the type followed by the instance id, for example filestream-log-1 or
  // winlog-sec.
  stream["id"] = fmt::format("{}-{}", type, id);

  Json options{{"type", type}, {"streams", Json::array({std::move(stream)})}};
  // The same global processors and route are copied into each input.
  if (!context.processors.empty()) options["processors"] = context.processors;
  if (context.route) options["use_output"] = context.route->name;
  const std::string key = "inputs." + id;
  // A repeated key overwrites the earlier instance, so the later input wins.
  if (out.instances.contains(key)) {
    warnings.push_back(fmt::format("{}: {} appears twice; the later one is kept", context.source, key));
  }
  out.instances[key] = Json{{"options", std::move(options)}};
}

Json parse_document(std::string_view name, std::string_view text) {
  // Any YAML error is rethrown prefixed with "<name>: not valid YAML".
  Json document = core::with_context(fmt::format("{}: not valid YAML", name), [&] { return parse_yaml(text); });
  return normalize_dotted_keys(document);
}

// The output order is add_fields, then add_tags, then the listed processors. fields_under_root is
// only taken when fields is a table; otherwise it stays in the document and is later reported as
// not imported.
Json global_processors(Json& document) {
  Json processors = Json::array();
  if (std::optional<Json> fields = take_dotted(document, "fields"); fields && fields->is_object()) {
    std::optional<Json> under_root = take_dotted(document, "fields_under_root");
    processors.push_back(
        Json{{"add_fields",
              {{"target", under_root && *under_root == true ? "" : "fields"}, {"fields", std::move(*fields)}}}});
  }
  if (std::optional<Json> tags = take_dotted(document, "tags"); tags && tags->is_array()) {
    processors.push_back(Json{{"add_tags", {{"tags", std::move(*tags)}}}});
  }
  if (std::optional<Json> listed = take_dotted(document, "processors"); listed && listed->is_array()) {
    for (Json& processor : *listed) processors.push_back(std::move(processor));
  }
  return processors;
}

// Both module keys are removed from the document. A list gives one warning for each entry with a
// string module name, and entries without one give nothing. Any other value gives one warning
// naming its path, or modules.d when it has none.
void warn_modules(Json& document, std::string_view source, std::vector<std::string>& warnings) {
  for (std::string_view path : {"filebeat.modules", "filebeat.config.modules"}) {
    std::optional<Json> modules = take_dotted(document, path);
    if (!modules) continue;
    std::vector<std::string> names;
    if (modules->is_array()) {
      for (const Json& module : *modules) {
        if (module.is_object() && module.contains("module") && module["module"].is_string()) {
          names.push_back(module["module"].get<std::string>());
        }
      }
    } else {
      names.push_back(modules->is_object() && modules->contains("path") && (*modules)["path"].is_string()
                          ? (*modules)["path"].get<std::string>()
                          : "modules.d");
    }
    for (const std::string& name : names) {
      warnings.push_back(
          fmt::format("{}: module {} needs its Elastic integration package; not imported", source, name));
    }
  }
}

}  // namespace

// Throws when the top level is not a table. The order matters: output, processors, inputs and
// modules are all taken out of the document before the leftover loop, so only keys nobody
// converted are reported. Output warnings come first, then leftovers, then per-input warnings.
ConvertedBeatsFile convert_beats_file(BeatKind kind, const BeatsSource& source, bool several,
                                      std::vector<std::string>& warnings) {
  Json document = parse_document(source.name, source.text);
  if (!document.is_object()) throw core::Error(fmt::format("{}: the top level is not a table", source.name));
  const std::string_view stem = file_stem(source.name);
  // An empty source name falls back to the beat kind name as the prefix, which also names the
  // route, imported-<prefix>.
  const std::string prefix = source.name.empty() ? std::string(beat_kind_name(kind)) : slugify_name(stem, "");
  const std::string route_name = "imported-" + prefix;

  ConvertedBeatsFile out;
  BeatsOutput output = take_beats_output(document, source.name, route_name, warnings);
  out.route = std::move(output.route);
  out.secrets = std::move(output.secrets);
  const Json processors = global_processors(document);

  // Inputs are collected before any is converted, so every warning from reading included files
  // comes before the input warnings.
  std::vector<std::pair<std::string, Json>> inputs;  // origin and value
  const auto add_list = [&](std::string_view origin, std::optional<Json> list) {
    if (!list || !list->is_array()) return;
    for (Json& input : *list) inputs.emplace_back(origin, std::move(input));
  };
  if (kind == BeatKind::Filebeat) {
    add_list(source.name, take_dotted(document, "filebeat.inputs"));
    if (std::optional<Json> config = take_dotted(document, "filebeat.config.inputs"); config && config->is_object()) {
      // With no included files given, the config.inputs path is reported, or "?" when it is
      // missing or not a string.
      if (source.included.empty()) {
        const auto path = config->find("path");
        warnings.push_back(fmt::format("{}: filebeat.config.inputs ({}) are not imported; import the directory",
                                       source.name,
                                       path != config->end() && path->is_string() ? path->get<std::string>() : "?"));
      }
      for (const IncludedFile& included : source.included) {
        Json list = parse_document(included.name, included.text);
        if (!list.is_array()) {
          warnings.push_back(fmt::format("{}: not a list of inputs; skipped", included.name));
          continue;
        }
        add_list(included.name, std::move(list));
      }
    }
    warn_modules(document, source.name, warnings);
  } else {
    std::optional<Json> event_logs = take_dotted(document, "winlogbeat.event_logs");
    if (event_logs && event_logs->is_array()) {
      for (Json& event_log : *event_logs) {
        // A table entry's type is forced to winlog, replacing any written type. Non-table entries
        // are still queued so that convert_input reports them.
        if (event_log.is_object()) event_log["type"] = "winlog";
        inputs.emplace_back(source.name, std::move(event_log));
      }
    }
  }

  // A non-empty table gives one warning per inner key, for example setup.kibana. Scalars and empty
  // tables are reported by their key alone, for example queue.
  for (const auto& [key, value] : document.items()) {
    if (value.is_object() && !value.empty()) {
      for (const auto& [inner, inner_value] : value.items()) {
        warnings.push_back(fmt::format("{}: {}.{} is not imported", source.name, key, inner));
      }
    } else {
      warnings.push_back(fmt::format("{}: {} is not imported", source.name, key));
    }
  }

  // The context refers to prefix, processors and out.route, which all live until this function
  // returns.
  const InputContext context{prefix, several, processors, out.route, source.name};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    convert_input(context, inputs[i].first, i + 1, std::move(inputs[i].second), out, warnings);
  }
  return out;
}

}  // namespace qm::importers
