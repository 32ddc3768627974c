/*
 * Converts Telegraf TOML configuration into Layer spec files. convert_tables sorts a parsed
 * document's top-level tables into a Conversion of instances, tags and warnings;
 * convert_telegraf_tables wraps that in a Layer document and its canonical text;
 * import_telegraf_file names the layer from the source's file stem. import_telegraf_config gathers
 * the .conf files of a file or directory, converts them in name order and keeps their output paths
 * apart, and warn_local_duplicates compares input plugins with files that stay on the hosts.
 */
#include "importers/telegraf_import.h"

#include <map>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/error.h"
#include "core/text.h"
#include "importers/config_readers.h"
#include "importers/credentials.h"
#include "importers/input_files.h"
#include "importers/names.h"
#include "importers/spec_render.h"
#include "importers/toml_writer.h"

namespace qm::importers {

namespace {

namespace fs = std::filesystem;
using core::Json;

constexpr std::string_view kPluginSections[] = {"aggregators", "inputs", "outputs", "processors", "secretstores"};

bool is_plugin_section(std::string_view key) {
  for (std::string_view section : kPluginSections) {
    if (key == section) return true;
  }
  return false;
}

// Lower-case ASCII letters, digits and "_"; inputs.CPU fails on its capitals.
bool is_plugin_name(std::string_view name) {
  for (char c : name) {
    if (!core::is_ascii_lower_or_digit(c) && c != '_') return false;
  }
  return true;
}

// What one file's tables become.
struct Conversion {
  // Instance key to {"options": table}; add_plugin keeps the keys unique.
  Json instances = Json::object();
  Json tags = Json::object();
  std::vector<std::string> warnings;
};

void add_plugin(Conversion& out, std::string_view section, const std::string& plugin, Json table) {
  std::optional<std::string> alias;
  if (auto found = table.find("alias"); found != table.end()) {
    if (found->is_string()) alias = found->get<std::string>();
    // The alias leaves the options even when it is not a string, and a non-string alias counts as
    // none.
    table.erase(found);
  }
  const std::string base = fmt::format("{}.{}", section, plugin);
  // "_" is kept so an alias like my_db survives; an alias of only punctuation gives an empty slug
  // and the plain base key.
  const std::string slug = alias ? slugify_name(*alias, "_") : std::string();
  std::string key = alias && !slug.empty() ? fmt::format("{}.{}", base, slug) : base;
  const std::string suffix = alias ? slug + "-" : std::string();
  // Counters for a taken key: two unaliased inputs.cpu give inputs.cpu and inputs.cpu.2, two
  // aliased "web" give inputs.cpu.web and inputs.cpu.web-2, two "!!" give inputs.cpu and
  // inputs.cpu.-2.
  for (int n = 2; out.instances.contains(key); ++n) key = fmt::format("{}.{}{}", base, suffix, n);
  // A key no longer ending in the slug was renamed; with an empty slug ends_with holds, so no
  // warning.
  if (alias && !key.ends_with(slug))
    out.warnings.push_back(fmt::format("{}: alias {} was taken; renamed", key, *alias));
  out.instances[key] = Json{{"options", std::move(table)}};
}

void add_plugin_section(Conversion& out, std::string_view section, const Json& plugins) {
  for (const auto& [plugin, value] : plugins.items()) {
    std::vector<Json> tables;
    // [inputs.x] gives one instance and [[inputs.x]] an array of them; array elements that are not
    // tables are dropped silently, as in mem = [1, 2].
    if (value.is_object()) {
      tables.push_back(value);
    } else if (value.is_array()) {
      for (const Json& element : value) {
        if (element.is_object()) tables.push_back(element);
      }
    } else {
      out.warnings.push_back(fmt::format("{}.{} is not a table; skipped", section, plugin));
      continue;
    }
    // Checked after the shape, so a value that is neither table nor array is reported as not a
    // table whatever its name.
    if (!is_plugin_name(plugin)) {
      out.warnings.push_back(fmt::format("{}.{}: plugin name not supported; skipped", section, plugin));
      continue;
    }
    for (Json& table : tables) add_plugin(out, section, plugin, std::move(table));
  }
}

Conversion convert_tables(const Json& document) {
  Conversion out;
  for (const auto& [key, value] : document.items()) {
    if (key == "agent" && value.is_object()) {
      out.instances["settings.agent"] = Json{{"options", value}};
    } else if (key == "global_tags" && value.is_object()) {
      for (const auto& [tag, tag_value] : value.items()) {
        // Non-string tags keep their TOML text: rack = 5 becomes "5", [1, 2] becomes "[1, 2]".
        out.tags[tag] = tag_value.is_string() ? tag_value : Json(write_toml_value(tag_value));
      }
    } else if (is_plugin_section(key) && value.is_object()) {
      add_plugin_section(out, key, value);
    } else {
      // Also reached by agent, global_tags or a plugin section whose value is not a table, such as
      // agent = 5.
      out.warnings.push_back(fmt::format("top-level {} is not imported", key));
    }
  }
  return out;
}

// The layer's selector: the options' table form, an empty table for none.
Json selector_table(const ImportOptions& options) {
  if (!options.selector) return Json::object();
  std::optional<Json> converted = json_to_toml_value(*options.selector);
  // A selector the TOML conversion rejects yields an empty table rather than an error.
  return converted ? std::move(*converted) : Json::object();
}

// The first two dot-separated parts of an instance key (inputs.cpu of
// inputs.cpu.web-2).
std::string_view section_and_plugin(std::string_view key) {
  const std::size_t first = key.find('.');
  if (first == std::string_view::npos) return key;
  // For "inputs.cpu.web-2" first is 6 and the next dot is at 10, giving "inputs.cpu"; with a
  // single dot, find returns npos and the whole key is kept.
  return key.substr(0, key.find('.', first + 1));
}

}  // namespace

ImportedFile convert_telegraf_tables(std::string_view source, std::string_view layer_name, std::string_view text,
                                     const ImportOptions& options) {
  const Json document =
      core::with_context(fmt::format("{}: not valid TOML", source), [&] { return parse_config_toml(text); });
  Conversion converted = convert_tables(document);
  // An empty [global_tags] adds no tag, so a file of only that table fails here.
  if (converted.instances.empty() && converted.tags.empty()) {
    throw core::Error(fmt::format("{}: no plugins, [agent] or [global_tags]", source));
  }
  // Given the final instance keys, after aliases were resolved.
  warn_credentials(converted.instances, converted.warnings);

  Json spec{{"precedence", options.precedence},
            {"agentKind", "telegraf"},
            {"selector", selector_table(options)},
            {"instances", converted.instances}};
  // Set only when there is a tag, so no empty [spec.tags] is written.
  if (!converted.tags.empty()) spec["tags"] = converted.tags;
  const Json layer{
      {"apiVersion", "v1alpha1"},
      {"kind", "Layer"},
      {"metadata",
       {{"name", layer_name}, {"owner", options.owner}, {"description", fmt::format("Imported from {}", source)}}},
      {"spec", std::move(spec)}};

  ImportedFile file;
  file.source = std::string(source);
  file.path = layer_file_path(options.prefix, layer_name);
  for (const auto& [key, instance] : converted.instances.items()) file.instances.push_back(key);
  file.warnings = std::move(converted.warnings);
  // Spec findings come after the conversion and credential warnings.
  file.content = canonical_or_written(file.path, write_toml_document(layer), file.warnings);
  return file;
}

ImportedFile import_telegraf_file(std::string_view source, std::string_view text, const ImportOptions& options) {
  const std::size_t slash = source.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? source : source.substr(slash + 1);
  // A source with no file name, such as "" or one ending in "/", uses the stem telegraf.
  const std::string_view stem = name.empty() ? std::string_view("telegraf") : file_stem(name);
  // The slug keeps ".", so cpu.old.conf names the layer imported-cpu.old, while ___.conf slugs to
  // nothing and gives imported-.
  return convert_telegraf_tables(source, "imported-" + slugify_name(stem, "."), text, options);
}

std::vector<ImportedFile> import_telegraf_config(platform::FileSystem& files, const fs::path& path,
                                                 const ImportOptions& options) {
  // Keyed by name relative to the directory, so files convert in byte order of that name and a
  // name seen twice keeps its first path.
  std::map<std::string, fs::path> entries;
  const platform::FileType type = file_type(files, path);
  if (type != platform::FileType::Missing && type != platform::FileType::Directory) {
    // Anything that exists and is not a directory is read as one file, whatever its extension.
    entries.emplace(file_name_text(path).value_or(""), path);
  } else {
    // A path that is missing fails both listings and ends in the no-files error below.
    for (const fs::path& dir : {path, path / "telegraf.d"}) {
      std::vector<fs::path> listed;
      try {
        listed = list_regular_files(files, dir);
      } catch (const core::Error&) {
        continue;  // a directory that cannot be listed is passed over
      }
      for (fs::path& file : listed) {
        // Case-sensitive: old.CONF is passed over.
        if (file_extension(file.filename().string()) != "conf") continue;
        entries.emplace(slash_path_text(relative_or_whole(file, path)), std::move(file));
      }
    }
  }
  if (entries.empty()) throw core::Error(fmt::format("no *.conf files in {}", path.string()));

  std::vector<ImportedFile> out;
  for (const auto& [name, file] : entries) {
    const std::string text = read_input_file(files, file);
    ImportedFile imported = import_telegraf_file(name, text, options);
    // Earlier names keep their path, so a later file with the same stem gets -2; the layer name in
    // its content is not changed.
    imported.path = separate_path(std::move(imported.path), [&](const std::string& candidate) {
      for (const ImportedFile& earlier : out) {
        if (earlier.path == candidate) return true;
      }
      return false;
    });
    out.push_back(std::move(imported));
  }
  return out;
}

std::size_t warn_local_duplicates(std::vector<ImportedFile>& files, const std::vector<ImportedFile>& local) {
  std::size_t added = 0;
  for (ImportedFile& file : files) {
    for (const std::string& key : file.instances) {
      if (!key.starts_with("inputs.")) continue;
      const std::string_view plugin = section_and_plugin(key);
      std::vector<std::string> sources;
      for (const ImportedFile& other : local) {
        for (const std::string& other_key : other.instances) {
          // The break names each local file at most once per key.
          if (section_and_plugin(other_key) == plugin) {
            sources.push_back(other.source);
            break;
          }
        }
      }
      if (sources.empty()) continue;
      file.warnings.push_back(
          fmt::format("{}: {} is also in the local directory ({}); side by side, Telegraf runs both", key, plugin,
                      fmt::join(sources, ", ")));
      ++added;
    }
  }
  return added;
}

}  // namespace qm::importers
