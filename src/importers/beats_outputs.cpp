/*
 * Converts the "output" section of a normalized Beats document into one imported route plus the
 * names of the Secrets it refers to, and builds the Route and Secret documents from them.
 * take_beats_output calls convert_output, which removes "output" from the document, picks the
 * first enabled output, drops index-style options, and replaces each credential option found with
 * a secretRef named by secret_name. Each dropped or replaced option adds a warning. route_document
 * and secret_document then wrap those results with the owner, selector and source names from
 * ImportOptions.
 */
#include "importers/beats_outputs.h"

#include <algorithm>

#include <fmt/format.h>

#include "importers/beats_tree.h"

namespace qm::importers {

namespace {

using core::Json;

// Only these output kinds are converted; any other chosen output ends the conversion with a
// warning and no route.
constexpr std::string_view kSupportedOutputs[] = {"elasticsearch", "logstash", "kafka"};
// Options removed outright, each with its own warning when it was present.
constexpr std::string_view kDroppedOptions[] = {"index", "indices", "template", "ilm"};
// Looked up as dotted paths, so "ssl.key_passphrase" finds key_passphrase inside the ssl table
// left by normalization.
constexpr std::string_view kCredentialOptions[] = {"password", "api_key", "ssl.key_passphrase", "sasl.password",
                                                   "token"};

// Disabled only when the output is a table whose "enabled" equals false; a missing key, any other
// value or a non-table output leaves it enabled.
bool disabled(const Json& output) {
  if (!output.is_object()) return false;
  const auto enabled = output.find("enabled");
  return enabled != output.end() && *enabled == false;
}

// Feeds only the wording of the warning, so the credential's value never appears in it:
// "${ES_PWD}" gives the reference text, "hunter" or 5 give "a value in the file".
std::string_view describe(const Json& value) {
  if (value.is_string() && value.get_ref<const std::string&>().size() >= 2 &&
      value.get_ref<const std::string&>().starts_with("${")) {
    return "a keystore or environment reference";
  }
  return "a value in the file";
}

std::optional<ImportedRoute> convert_output(Json& document, std::string_view source, const std::string& route_name,
                                            std::vector<std::string>& secrets, std::vector<std::string>& warnings) {
  // The section is taken out of the document whether or not a route comes of it, so later steps of
  // the import no longer see it.
  std::optional<Json> outputs = take_dotted(document, "output");
  if (!outputs || !outputs->is_object()) return std::nullopt;
  std::vector<std::string> enabled;
  for (const auto& [name, output] : outputs->items()) {
    if (!disabled(output)) enabled.push_back(name);
  }
  if (enabled.empty()) return std::nullopt;
  const std::string& name = enabled.front();
  // With two enabled outputs the warning reads "{source}: 2 enabled outputs; only {first} is
  // imported", where first is the name collected first above.
  if (enabled.size() >= 2) {
    warnings.push_back(fmt::format("{}: {} enabled outputs; only {} is imported", source, enabled.size(), name));
  }
  if (std::find(std::begin(kSupportedOutputs), std::end(kSupportedOutputs), name) == std::end(kSupportedOutputs)) {
    warnings.push_back(fmt::format("{}: output.{} is not an Elastic Agent output; not imported", source, name));
    return std::nullopt;
  }
  // outputs is the copy taken out of the document, so edits below shape only the route.
  Json& options = (*outputs)[name];
  if (!options.is_object()) return std::nullopt;
  options.erase("enabled");
  for (std::string_view option : kDroppedOptions) {
    // erase returns the number of keys removed, so a warning is given only for options actually
    // present.
    if (options.erase(std::string(option)) != 0) {
      warnings.push_back(
          fmt::format("{}: output.{}.{} is not imported: Elastic Agent writes data streams", source, name, option));
    }
  }
  for (std::string_view option : kCredentialOptions) {
    // take_dotted also removes a table such as ssl when this leaves it empty; put_dotted below
    // creates it again to hold the reference.
    std::optional<Json> value = take_dotted(options, option);
    if (!value) continue;
    // For example route "imported-filebeat" and option "sasl.password" give
    // "imported_filebeat_sasl_password".
    std::string secret = secret_name(route_name, option);
    warnings.push_back(fmt::format("{}: output.{}.{} ({}) is now Secret {}: set its value", source, name, option,
                                   describe(*value), secret));
    put_dotted(options, option, Json{{"secretRef", secret}});
    // Secret names follow the order of kCredentialOptions, matching the order of their warnings.
    secrets.push_back(std::move(secret));
  }
  // The route's output is the output kind under "type" plus every option still left.
  Json output{{"type", name}};
  for (auto& [key, value] : options.items()) output[key] = std::move(value);
  return ImportedRoute{route_name, std::move(output)};
}

}  // namespace

BeatsOutput take_beats_output(Json& document, std::string_view source, const std::string& route_name,
                              std::vector<std::string>& warnings) {
  BeatsOutput out;
  // convert_output appends secret names straight into out.secrets.
  out.route = convert_output(document, source, route_name, out.secrets, warnings);
  if (!out.route) {
    // Keeps the rule that secret names are returned only together with a route.
    out.secrets.clear();
    warnings.push_back(fmt::format("{}: no output imported; attach a route to the layer", source));
  }
  return out;
}

// Only the route part also turns "-" into "_": ("imported-file.beat", "ssl.key_passphrase") gives
// "imported_file_beat_ssl_key_passphrase".
std::string secret_name(std::string_view route_name, std::string_view option) {
  std::string route(route_name);
  std::replace_if(
      route.begin(), route.end(), [](char c) { return c == '-' || c == '.'; }, '_');
  std::string key(option);
  std::replace(key.begin(), key.end(), '.', '_');
  return route + "_" + key;
}

// The route is usable only by the owner's team, listed alone in usableBy.
Json route_document(const ImportedRoute& route, const ImportOptions& options, std::string_view sources) {
  return Json{{"apiVersion", "v1alpha1"},
              {"kind", "Route"},
              {"metadata",
               {{"name", route.name},
                {"owner", options.owner},
                {"description", fmt::format("Output imported from {}", sources)}}},
              {"spec",
               {{"agentKind", "elastic-agent"},
                {"usableBy", {{"teams", Json::array({options.owner})}}},
                {"output", route.output}}}};
}

// The grant is options.selector when one is set, otherwise an empty table.
Json secret_document(std::string_view name, const ImportOptions& options, std::string_view sources) {
  return Json{{"apiVersion", "v1alpha1"},
              {"kind", "Secret"},
              {"metadata",
               {{"name", name},
                {"owner", options.owner},
                {"description", fmt::format("Output credential imported from {}", sources)}}},
              {"spec", {{"grant", options.selector.value_or(Json::object())}}}};
}

}  // namespace qm::importers
