/*
 * Converts Vector configurations into Layer spec files. parse_vector_config_text picks a parser
 * from the name's extension. convert_vector_components sorts the top-level keys into component
 * sections, ignored keys and global options. It then slugs component ids, points inputs at renamed
 * ids, drops components without a usable type, and renders one layer with instances
 * "{section}.{type}.{id}" plus "settings.global". import_vector_config runs this for a single
 * file, or, for a directory, for each top-level config file and then for one combined tree built
 * from the section folders. Afterwards it changes each later layer's path until it differs from
 * every earlier one. Warnings accumulate per layer, while fatal problems throw core::Error.
 */
#include "importers/vector_import.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/error.h"
#include "core/text.h"
#include "core/unicode.h"
#include "importers/config_readers.h"
#include "importers/credentials.h"
#include "importers/input_files.h"
#include "importers/names.h"
#include "importers/spec_render.h"
#include "importers/yaml_reader.h"

namespace qm::importers {

namespace {

namespace fs = std::filesystem;
using core::Json;

// Members of these keys are components, keys in kNotImported are dropped with a warning, and every
// other top-level key becomes a global option.
constexpr std::string_view kSections[] = {"sources", "transforms", "sinks", "enrichment_tables"};
constexpr std::string_view kNotImported[] = {"api", "tests", "secret", "provider"};
// The sections folders of a configuration directory, in the order they are read.
constexpr std::string_view kSectionFolders[] = {"enrichment_tables", "sources", "transforms", "sinks"};

template <std::size_t N>
bool one_of(std::string_view text, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), text) != std::end(list);
}

// The extension comparison is case-sensitive, so a directory's "vector.YAML" is not picked up. A
// name without an extension yields nullopt, which matches none of the four extensions.
bool is_config_file(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::optional<std::string_view> extension = file_extension(name);
  return extension == "toml" || extension == "yaml" || extension == "yml" || extension == "json";
}

// Accepts ASCII lowercase letters, digits and underscores, so "my-type" is rejected. An empty type
// passes, because all_of over no characters is true.
bool is_type_name(std::string_view type) {
  return std::all_of(type.begin(), type.end(), [](char c) { return core::is_ascii_lower_or_digit(c) || c == '_'; });
}

struct Component {
  std::string section;
  std::string id;  // after the id rule
  Json table;
};

// Ids that slug to nothing, or that start with "quillmesh" after slugging, get a "c_" prefix. For
// example, "!!" becomes "c_" and "Quillmesh" becomes "c_quillmesh".
std::string new_component_id(std::string_view written) {
  std::string id = slugify_name(written, "_");
  if (id.empty() || id.starts_with("quillmesh")) id = "c_" + id;
  return id;
}

// An input naming a renamed component, alone or with an output
// ("My Route.errors"), names it by its new id.
void rewire_inputs(Json& table, const std::map<std::string, std::string>& renamed) {
  // A string input becomes a one-element array, so the layer always holds a list. Inputs that are
  // neither a string nor an array stay as they are, and non-string elements such as 7 are kept.
  auto inputs = table.find("inputs");
  if (inputs == table.end()) return;
  if (inputs->is_string()) *inputs = Json::array({*inputs});
  if (!inputs->is_array()) return;
  for (Json& input : *inputs) {
    if (!input.is_string()) continue;
    const std::string& text = input.get_ref<const std::string&>();
    // Only the text before the first dot is looked up. With no dot, substr(0, npos) is the whole
    // text, so "My Source.errors" becomes "my-source.errors".
    const std::size_t dot = text.find('.');
    const auto found = renamed.find(text.substr(0, dot));
    if (found == renamed.end()) continue;
    input = dot == std::string::npos ? found->second : found->second + text.substr(dot);
  }
}

Json read_config(platform::FileSystem& files, const fs::path& path, std::string_view name) {
  const std::string text = read_input_file(files, path);
  return parse_vector_config_text(name, text);
}

}  // namespace

Json parse_vector_config_text(std::string_view name, std::string_view text) {
  // The extension comes from the last path segment, so dots in folder names do not count. It is
  // lowercased, so "vector.TOML" parses as TOML, and a name without an extension falls to YAML.
  const std::size_t slash = name.rfind('/');
  const std::string extension =
      core::ascii_lower(file_extension(slash == std::string_view::npos ? name : name.substr(slash + 1)).value_or(""));
  Json config;
  if (extension == "toml") {
    config = core::with_context(fmt::format("{}: not valid TOML", name), [&] { return parse_config_toml(text); });
  } else if (extension == "json") {
    config = core::with_context(fmt::format("{}: not valid JSON", name), [&] { return parse_config_json(text); });
  } else {
    config = core::with_context(fmt::format("{}: not valid YAML", name), [&] { return parse_yaml(text); });
  }
  // An empty YAML document, or a JSON null, counts as an empty table.
  if (config.is_null()) return Json::object();
  if (!config.is_object()) throw core::Error(fmt::format("{}: the top level is not a table", name));
  return config;
}

ImportedFile convert_vector_components(std::string_view source, const Json& config, const ImportOptions& options) {
  // An empty source falls back to the stem "vector", which gives the layer "imported-vector".
  std::string_view stem = file_stem(source);
  if (source.empty()) stem = "vector";
  const std::string layer_name = "imported-" + slugify_name(stem, ".");

  std::vector<std::string> warnings;
  std::vector<Component> components;
  std::map<std::string, std::string> renamed;
  Json globals = Json::object();
  // Keys are visited in the object's key order, so the warnings in this first loop follow that
  // order.
  for (const auto& [key, value] : config.items()) {
    if (one_of(key, kSections)) {
      if (!value.is_object()) {
        warnings.push_back(fmt::format("{} is not a table; skipped", key));
        continue;
      }
      for (const auto& [written, table] : value.items()) {
        if (!table.is_object()) {
          warnings.push_back(fmt::format("{}.{} is not a table; skipped", key, written));
          continue;
        }
        // Two written ids can slug to the same id, as "Web" and "web" do. Both are kept here, and
        // the later one in key order overwrites the earlier at the instance key below.
        std::string id = new_component_id(written);
        if (id != written) {
          warnings.push_back(fmt::format("{}.{}: renamed to {} (component ids are [a-z0-9_-]; quillmesh* is reserved)",
                                         key, written, id));
          // The renames map is keyed by written id across all sections and is complete before any
          // inputs are rewired, so an input may name a component from any section.
          renamed[written] = id;
        }
        components.push_back({key, std::move(id), table});
      }
    } else if (one_of(key, kNotImported)) {
      warnings.push_back(fmt::format("top-level {} is not imported", key));
    } else {
      globals[key] = value;
    }
  }

  Json instances = Json::object();
  for (Component& component : components) {
    // type is always removed from the options. A type that is not a string counts as missing, as
    // with type 3.
    const auto type = component.table.find("type");
    std::optional<std::string> type_name;
    if (type != component.table.end()) {
      if (type->is_string()) type_name = type->get<std::string>();
      component.table.erase(type);
    }
    if (!type_name) {
      warnings.push_back(fmt::format("{}.{} has no type; skipped", component.section, component.id));
      continue;
    }
    if (!is_type_name(*type_name)) {
      warnings.push_back(
          fmt::format("{}.{}: type {} not supported; skipped", component.section, component.id, *type_name));
      continue;
    }
    rewire_inputs(component.table, renamed);
    instances[fmt::format("{}.{}.{}", component.section, *type_name, component.id)] =
        Json{{"options", std::move(component.table)}};
  }
  // Every key that was neither a section nor in kNotImported lands in the single settings.global
  // instance.
  if (!globals.empty()) instances["settings.global"] = Json{{"options", std::move(globals)}};
  // This also fails when components existed but every one was skipped, for example because none
  // had a type.
  if (instances.empty()) throw core::Error(fmt::format("{}: no components or global options", source));
  // warn_credentials adds a warning for each credential option it finds, keyed by the instance
  // name.
  warn_credentials(instances, warnings);

  ImportedFile file;
  file.source = std::string(source);
  file.path = layer_file_path(options.prefix, layer_name);
  // The instance list follows the key order of the instances object.
  for (const auto& [key, instance] : instances.items()) file.instances.push_back(key);
  Json layer{
      {"apiVersion", "v1alpha1"},
      {"kind", "Layer"},
      {"metadata",
       {{"name", layer_name}, {"owner", options.owner}, {"description", fmt::format("Imported from {}", source)}}},
      {"spec",
       {{"precedence", options.precedence},
        {"agentKind", "vector"},
        {"selector", options.selector.value_or(Json::object())},
        {"instances", std::move(instances)}}}};
  // render_spec_file receives the warnings before they are moved into the result. An integer above
  // int64 fails here with "not representable as TOML: ...".
  file.content = render_spec_file(file.path, std::move(layer), warnings);
  file.warnings = std::move(warnings);
  return file;
}

std::vector<ImportedFile> import_vector_config(platform::FileSystem& files, const fs::path& path,
                                               const ImportOptions& options) {
  std::vector<ImportedFile> out;
  // A regular file gives exactly one layer, named after its file name.
  if (file_type(files, path) == platform::FileType::Regular) {
    const std::string name = file_name_text(path).value_or("");
    out.push_back(convert_vector_components(name, read_config(files, path, name), options));
    return out;
  }
  // A failure to list the directory, including a path that does not exist, is reported as "reading
  // {path}: ...".
  const std::vector<fs::path> entries =
      core::with_context(fmt::format("reading {}", path.string()), [&] { return list_regular_files(files, path); });
  for (const fs::path& file : entries) {
    if (!is_config_file(file)) continue;
    const std::string name = file_name_text(file).value_or("");
    out.push_back(convert_vector_components(name, read_config(files, file, name), options));
  }

  // Each file in a section folder becomes one component: its stem is the written id and its whole
  // parsed config is the component's table. Folders are read in kSectionFolders order.
  Json combined = Json::object();
  for (std::string_view folder : kSectionFolders) {
    std::vector<fs::path> listed;
    try {
      listed = list_regular_files(files, path / folder);
    } catch (const core::Error&) {
      continue;  // a folder that cannot be listed holds no component
    }
    Json section = Json::object();
    for (const fs::path& file : listed) {
      if (!is_config_file(file)) continue;
      // The display name is the path relative to the directory, such as "sinks/blackhole.yaml",
      // and is used in parse error messages.
      const std::string display = slash_path_text(relative_or_whole(file, path));
      const std::string id = core::utf8_lossy(std::string(file_stem(file.filename().string())));
      section[id] = read_config(files, file, display);
    }
    // Folders that yield no components are left out, so with no usable folder files no ".d" layer
    // is made.
    if (!section.empty()) combined[std::string(folder)] = std::move(section);
  }
  if (!combined.empty()) {
    // The source "{dir}.d" of "/etc/vector" is "vector.d", whose stem is "vector", so this layer
    // is named imported-vector like vector.toml.
    out.push_back(convert_vector_components(file_name_text(path).value_or("") + ".d", combined, options));
  }
  if (out.empty()) throw core::Error(fmt::format("no Vector config files in {}", path.string()));

  // Each later path is changed until no earlier result has it. In the directory test, the third
  // layer starts as vector.toml and ends as vector-2-2.toml.
  for (std::size_t i = 1; i < out.size(); ++i) {
    out[i].path = separate_path(std::move(out[i].path), [&](const std::string& candidate) {
      return std::any_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(i),
                         [&](const ImportedFile& earlier) { return earlier.path == candidate; });
    });
  }
  return out;
}

}  // namespace qm::importers
