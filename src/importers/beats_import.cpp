/*
 * Imports Beats configurations by choosing the files that mention the Beat, collecting the input
 * files each one includes, then converting and merging them into one layer. build_beats_import
 * converts each source, merges instances by key with the later one winning, and renders the layer,
 * one route file per route and one secret file per secret. Warnings build up in
 * BeatsImport::warnings at every stage, rendering included. Route and secret paths are
 * deduplicated last, using a list of source names kept parallel to out.files.
 */
#include "importers/beats_import.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/error.h"
#include "core/unicode.h"
#include "importers/beats_tree.h"
#include "importers/input_files.h"
#include "importers/names.h"
#include "importers/spec_render.h"
#include "importers/yaml_reader.h"

namespace qm::importers {

namespace {

namespace fs = std::filesystem;
using core::Json;

// The input files named by filebeat.config.inputs.path. Nothing when the
// configuration does not parse or names none: the conversion reports that.
std::vector<IncludedFile> find_included_files(platform::FileSystem& files, std::string_view text,
                                              const fs::path& base) {
  Json document;
  try {
    document = normalize_dotted_keys(parse_yaml(text));
  } catch (const core::Error&) {
    return {};
  }
  if (!document.is_object()) return {};
  std::optional<Json> setting = take_dotted(document, "filebeat.config.inputs.path");
  if (!setting || !setting->is_string()) return {};
  std::string path = setting->get<std::string>();
  for (std::size_t at; (at = path.find("${path.config}/")) != std::string::npos;) path.erase(at, 15);
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string_view suffix =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  while (suffix.starts_with('*')) suffix.remove_prefix(1);

  std::vector<fs::path> listed;
  try {
    // A directory that cannot be listed yields no included files rather than an error.
    listed = list_regular_files(files, base / fs::path(dir));
  } catch (const core::Error&) {
    return {};
  }
  std::vector<IncludedFile> included;
  for (const fs::path& file : listed) {
    // The match is a plain suffix test on the whole path as lossy UTF-8 text.
    if (!core::utf8_lossy(file.string()).ends_with(suffix)) continue;
    included.push_back({slash_path_text(relative_or_whole(file, base)), read_input_file(files, file)});
  }
  return included;
}

// Route and secret files that would share a path with an earlier one go
// next to it, with a warning naming both sources.
void keep_files_apart(std::vector<std::pair<std::string, std::string>>& files, const std::vector<std::string>& sources,
                      std::vector<std::string>& warnings) {
  // Each file is compared only with the files before it, so the first holder of a path keeps it
  // and later ones move. `sources` must be parallel to `files`, index for index.
  for (std::size_t i = 1; i < files.size(); ++i) {
    const auto begin = files.begin();
    const auto end = files.begin() + static_cast<std::ptrdiff_t>(i);
    const auto earlier = std::find_if(begin, end, [&](const auto& file) { return file.first == files[i].first; });
    if (earlier == end) continue;
    const std::string& earlier_source = sources[static_cast<std::size_t>(earlier - begin)];
    // The predicate tells separate_path which candidates are taken among the earlier files.
    std::string path = separate_path(files[i].first, [&](const std::string& candidate) {
      return std::any_of(begin, end, [&](const auto& file) { return file.first == candidate; });
    });
    warnings.push_back(fmt::format("{} and {} both map to {}; the one from {} is written to {}", sources[i],
                                   earlier_source, files[i].first, sources[i], path));
    // The path is replaced only after the warning, so the warning still shows the shared path.
    files[i].first = std::move(path);
  }
}

// Beats enable a processor with its defaults by giving it no settings
// ("- add_cloud_metadata: ~"). Removing that null, as the rendering does
// with every null, would leave a processor without its name; an empty
// table keeps it, with the same meaning.
void keep_processors_without_settings(Json& value) {
  if (value.is_array()) {
    for (Json& element : value) keep_processors_without_settings(element);
    return;
  }
  if (!value.is_object()) return;
  for (auto& [key, member] : value.items()) {
    if (key == "processors" && member.is_array()) {
      for (Json& processor : member) {
        if (!processor.is_object()) continue;
        for (auto& [name, settings] : processor.items()) {
          if (settings.is_null()) settings = Json::object();
        }
      }
    }
    // Recursion also walks into the processors array itself, so processors nested inside a
    // processor's settings are handled too.
    keep_processors_without_settings(member);
  }
}

}  // namespace

// Every kind other than Filebeat is named "winlogbeat".
std::string_view beat_kind_name(BeatKind kind) { return kind == BeatKind::Filebeat ? "filebeat" : "winlogbeat"; }

bool is_yaml_file(platform::FileSystem& files, const fs::path& path) {
  const std::string name = path.filename().string();
  const std::optional<std::string_view> extension = file_extension(name);
  // Because && short-circuits, the file type is looked up only for names ending in yaml or yml.
  return (extension == "yaml" || extension == "yml") && file_type(files, path) == platform::FileType::Regular;
}

BeatsImport import_beats_config(platform::FileSystem& files, BeatKind kind, const fs::path& path,
                                const ImportOptions& options) {
  fs::path base;
  std::string name;
  std::vector<fs::path> candidates;
  // For a single file, base is its parent ("." for a bare name) and name its stem:
  // "conf/filebeat.yml" gives base "conf" and name "filebeat". Any other path is listed as a
  // directory, and the directory's own name is used.
  if (file_type(files, path) == platform::FileType::Regular) {
    base = path.has_parent_path() ? path.parent_path() : fs::path(".");
    name = std::string(file_stem(file_name_text(path).value_or("")));
    candidates.push_back(path);
  } else {
    const std::vector<fs::path> listed =
        core::with_context(fmt::format("reading {}", path.string()), [&] { return list_regular_files(files, path); });
    for (const fs::path& file : listed) {
      if (file.filename().string().starts_with('.') || !is_yaml_file(files, file)) continue;
      candidates.push_back(file);
    }
    base = path;
    name = file_name_text(path).value_or("");
  }

  const std::string_view kind_name = beat_kind_name(kind);
  std::vector<BeatsSource> sources;
  for (const fs::path& candidate : candidates) {
    std::string text = read_input_file(files, candidate);
    // The test is a plain substring search, so a mention inside a YAML comment also counts. A file
    // given by name is skipped without the mention, which then ends in the error below.
    if (text.find(fmt::format("{}.", kind_name)) == std::string::npos &&
        text.find(fmt::format("{}:", kind_name)) == std::string::npos) {
      continue;
    }
    // Include paths resolve against base, the directory that was given or the single file's
    // parent.
    std::vector<IncludedFile> included = find_included_files(files, text, base);
    sources.push_back({file_name_text(candidate).value_or(""), std::move(text), std::move(included)});
  }
  if (sources.empty()) throw core::Error(fmt::format("no {} config in {}", kind_name, path.string()));
  return build_beats_import(kind, name, sources, options);
}

BeatsImport build_beats_import(BeatKind kind, std::string_view name, const std::vector<BeatsSource>& sources,
                               const ImportOptions& options) {
  BeatsImport out;
  std::vector<ImportedRoute> routes;
  std::vector<std::string> route_sources;
  std::vector<std::string> secret_sources;
  Json instances = Json::object();
  for (const BeatsSource& source : sources) {
    // With two sources or more, `several` makes the converter prefix input ids with the file's
    // prefix.
    ConvertedBeatsFile converted = convert_beats_file(kind, source, sources.size() >= 2, out.warnings);
    if (converted.route) {
      routes.push_back(std::move(*converted.route));
      // route_sources and secret_sources record which source produced each route and secret, for
      // the collision warnings of keep_files_apart.
      route_sources.push_back(source.name);
    }
    for (std::string& secret : converted.secrets) {
      out.secrets.push_back(std::move(secret));
      secret_sources.push_back(source.name);
    }
    for (auto& [key, instance] : converted.instances.items()) {
      // A key already merged from an earlier source is overwritten after the warning.
      if (instances.contains(key)) {
        out.warnings.push_back(fmt::format("{}: {} appears twice; the later one is kept", source.name, key));
      }
      instances[key] = std::move(instance);
    }
  }
  if (instances.empty()) throw core::Error(fmt::format("{}: no inputs to import", name));
  // This runs on the merged instances, before rendering drops null values.
  keep_processors_without_settings(instances);

  std::vector<std::string> names;
  names.reserve(sources.size());
  for (const BeatsSource& source : sources) names.push_back(source.name);
  out.source = fmt::format("{}", fmt::join(names, ", "));
  for (const auto& [key, instance] : instances.items()) out.instances.push_back(key);

  const std::string layer_name = "imported-" + slugify_name(name, "");
  Json spec{{"precedence", options.precedence},
            {"agentKind", "elastic-agent"},
            {"selector", options.selector.value_or(Json::object())},
            {"instances", std::move(instances)}};
  // The spec has a routes key only when at least one source produced a route.
  if (!routes.empty()) {
    Json route_names = Json::array();
    for (const ImportedRoute& route : routes) route_names.push_back(route.name);
    spec["routes"] = std::move(route_names);
  }
  Json layer{
      {"apiVersion", "v1alpha1"},
      {"kind", "Layer"},
      {"metadata",
       {{"name", layer_name}, {"owner", options.owner}, {"description", fmt::format("Imported from {}", out.source)}}},
      {"spec", std::move(spec)}};
  out.path = layer_file_path(options.prefix, layer_name);
  // Rendering can append warnings and can fail when the layer is not representable as TOML.
  out.content = render_spec_file(out.path, std::move(layer), out.warnings);

  std::vector<std::string> file_sources;
  // Route files come first, then secret files, and file_sources is pushed in the same order, so
  // out.files[i] and file_sources[i] describe the same file.
  for (std::size_t i = 0; i < routes.size(); ++i) {
    // The path comes from the route's name alone, so two sources giving the same route name
    // collide here until keep_files_apart moves one.
    const std::string path = fmt::format("routes/{}.toml", routes[i].name);
    out.files.emplace_back(path, render_spec_file(path, route_document(routes[i], options, out.source), out.warnings));
    file_sources.push_back(route_sources[i]);
  }
  for (std::size_t i = 0; i < out.secrets.size(); ++i) {
    const std::string path = fmt::format("secrets/{}.toml", out.secrets[i]);
    out.files.emplace_back(path,
                           render_spec_file(path, secret_document(out.secrets[i], options, out.source), out.warnings));
    file_sources.push_back(secret_sources[i]);
  }
  keep_files_apart(out.files, file_sources, out.warnings);
  return out;
}

}  // namespace qm::importers
