/*
 * Converts the telegraf::* keys of a Hiera 5 hierarchy's YAML data into Telegraf layer files.
 * HieraRun::run reads hiera.yaml, gives each hierarchy level a precedence band, and imports the
 * levels in order; a level matches its path patterns against the files of its data directory and
 * hands each match to import_data_file. That step gathers the telegraf:: settings, writes them as
 * TOML, turns the captured path variables into selector labels and converts through
 * convert_telegraf_tables. Across files the run counts keys and records merge lookup options, so
 * after every level add_first_found_notes can note plugin sections set at several levels.
 */
#include "importers/hiera_import.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "core/error.h"
#include "core/selector.h"
#include "core/text.h"
#include "importers/hiera_paths.h"
#include "importers/input_files.h"
#include "importers/names.h"
#include "importers/telegraf_import.h"
#include "importers/toml_writer.h"
#include "importers/yaml_reader.h"

namespace qm::importers {

namespace {

namespace fs = std::filesystem;
using core::Json;

// Only data keys with this prefix are read; the rest of the key names the Telegraf setting.
constexpr std::string_view kKeyPrefix = "telegraf::";
// These settings are copied whole as top-level sections.
constexpr std::string_view kPluginSections[] = {"inputs", "outputs", "processors", "aggregators"};
// clang-format off
constexpr std::string_view kAgentSettings[] = {
    "interval",      "round_interval", "metric_batch_size", "metric_buffer_limit", "collection_jitter",
    "flush_interval", "flush_jitter",  "precision",         "debug",               "quiet",
    "logtarget",     "logfile",        "hostname",          "omit_hostname"};
// clang-format on

template <std::size_t N>
bool one_of(std::string_view text, const std::string_view (&list)[N]) {
  for (std::string_view item : list) {
    if (text == item) return true;
  }
  return false;
}

// Null for a non-table or a missing key, so lookups can follow whatever shape the YAML has.
const Json* member(const Json& table, std::string_view key) {
  if (!table.is_object()) return nullptr;
  const auto found = table.find(key);
  return found == table.end() ? nullptr : &*found;
}

// A present value that is not a string counts as absent.
std::optional<std::string> string_member(const Json& table, std::string_view key) {
  const Json* value = member(table, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// One level of the hierarchy as the import reads it.
struct Level {
  // Taken from the entry's "name", "level" when there is none.
  std::string name;
  // Appears in the layer prefix, the file path and the converted name.
  std::string slug;
  // dir_ joined with the entry's datadir, or the hierarchy's default one.
  fs::path data_dir;
  std::vector<std::string> patterns;  // path, glob, paths..., globs...
  // Precedence given to every file of the level.
  std::int64_t band = 0;
};

// One run per call: it holds the result and the per-key counts and merge records gathered across
// all files until run returns.
class HieraRun {
 public:
  HieraRun(platform::FileSystem& files, const fs::path& dir, const HieraImportOptions& options)
      : files_(files), dir_(dir), options_(options) {}

  HieraImport run() {
    const fs::path hiera_yaml = dir_ / "hiera.yaml";
    const std::string text = read_input_file(files_, hiera_yaml);
    const Json hierarchy_file = core::with_context("hiera.yaml: not valid YAML", [&] { return parse_yaml(text); });
    const Json* version = member(hierarchy_file, "version");
    // Only an unsigned integer 5 passes; any other version value, or none, refuses the hierarchy.
    if (version == nullptr || !version->is_number_unsigned() || version->get<std::uint64_t>() != 5) {
      throw core::Error("hiera.yaml: only Hiera 5 hierarchies are imported");
    }
    std::string default_datadir = "data";
    if (const Json* defaults = member(hierarchy_file, "defaults")) {
      // defaults.datadir is used when it is a string, otherwise "data".
      default_datadir = string_member(*defaults, "datadir").value_or("data");
    }
    const Json* levels = member(hierarchy_file, "hierarchy");
    if (levels == nullptr || !levels->is_array() || levels->empty()) throw core::Error("hiera.yaml: no hierarchy");

    for (std::size_t i = 0; i < levels->size(); ++i) {
      // Three levels get 300, 200 and 100, so the first level, Hiera's most specific, gets the
      // highest band.
      const std::int64_t band = static_cast<std::int64_t>(levels->size() - i) * 100;
      import_level((*levels)[i], band, default_datadir);
    }
    // Runs after every level, so the counts cover all files.
    add_first_found_notes();
    // A hierarchy with no file setting any telegraf:: key is an error rather than an empty result.
    if (result_.files.empty()) {
      throw core::Error(fmt::format("no data file of {} sets telegraf::*", hiera_yaml.string()));
    }
    return std::move(result_);
  }

 private:
  void import_level(const Json& entry, std::int64_t band, const std::string& default_datadir) {
    Level level;
    level.name = string_member(entry, "name").value_or("level");
    level.slug = slugify_name(level.name, "");
    level.band = band;
    const std::optional<std::string> data_hash = string_member(entry, "data_hash");
    // Levels using mapped_paths, uri or a data_hash other than yaml_data are skipped with a note;
    // a level without data_hash is read as YAML.
    if (member(entry, "mapped_paths") || member(entry, "uri") || (data_hash && *data_hash != "yaml_data")) {
      result_.notes.push_back(
          fmt::format("level {}: only yaml_data with path, paths, glob or globs is imported; skipped", level.name));
      return;
    }
    level.data_dir = dir_ / string_member(entry, "datadir").value_or(default_datadir);
    for (std::string_view key : {"path", "glob"}) {
      if (std::optional<std::string> pattern = string_member(entry, key)) level.patterns.push_back(*pattern);
    }
    for (std::string_view key : {"paths", "globs"}) {
      const Json* list = member(entry, key);
      if (list == nullptr || !list->is_array()) continue;
      for (const Json& pattern : *list) {
        if (pattern.is_string()) level.patterns.push_back(pattern.get<std::string>());
      }
    }
    // A level without any string pattern is skipped silently.
    if (level.patterns.empty()) return;

    const std::vector<std::string> data_files = list_data_files(files_, level.data_dir);
    // taken keeps a file matched by several of the level's patterns from being imported twice; the
    // first matching pattern wins.
    std::set<std::string> taken;
    for (const std::string& pattern : level.patterns) {
      const std::vector<PathSegment> segments = parse_hiera_path(pattern);
      for (const std::string& relative : data_files) {
        if (taken.contains(relative)) continue;
        // On a match, captures holds the text each path variable matched.
        std::optional<std::vector<Capture>> captures = match_hiera_path(segments, relative);
        if (!captures) continue;
        taken.insert(relative);
        import_data_file(level, relative, *captures);
      }
    }
  }

  // A data file's text. The listing passes over everything but regular
  // files; one swapped for a FIFO or a device since is refused, naming it.
  std::string read_data_file(const fs::path& path) {
    try {
      return read_input_text(files_, path);
    } catch (platform::NotRegularFile& error) {
      error.add_context(fmt::format("reading {}", path.string()));
      throw;
    }
  }

  void import_data_file(const Level& level, const std::string& relative, const std::vector<Capture>& captures) {
    // The data directory relative to dir_ in slash form, then the file, as in
    // "data/nodes/web1.yaml".
    const std::string source = fmt::format("{}/{}", slash_path_text(relative_or_whole(level.data_dir, dir_)), relative);
    const std::string text = read_data_file(level.data_dir / fs::path(relative));
    const Json data = core::with_context(fmt::format("{}: not valid YAML", source), [&] { return parse_yaml(text); });
    // A file whose top is not a mapping contributes nothing, not even its lookup_options.
    if (!data.is_object()) return;
    // Recorded before the telegraf:: check, so lookup_options count even from files that set no
    // telegraf:: key.
    record_merged_keys(data);

    Json assembled = Json::object();
    Json agent = Json::object();
    std::vector<std::string> unknown;
    for (const auto& [key, value] : data.items()) {
      if (!key.starts_with(kKeyPrefix)) continue;
      const std::string setting = key.substr(kKeyPrefix.size());
      // Plugin sections and global_tags stay at the top level, known agent settings gather under
      // "agent", and any other key is reported on the file later.
      if (one_of(setting, kPluginSections) || setting == "global_tags") {
        assembled[setting] = value;
      } else if (one_of(setting, kAgentSettings)) {
        agent[setting] = value;
      } else {
        unknown.push_back(key);
      }
    }
    if (!agent.empty()) assembled["agent"] = std::move(agent);
    // A file whose telegraf:: keys are all unknown produces no file and adds no count.
    if (assembled.empty()) return;

    // Written before counting, so a file that cannot become TOML throws before its keys are
    // counted.
    const std::string tables =
        core::with_context("not representable as TOML", [&] { return write_toml_document(assembled); });
    for (const auto& [key, value] : data.items()) {
      // Every telegraf:: key, known or not, counts once per file that reaches this point.
      if (key.starts_with(kKeyPrefix)) ++counts_[key];
    }

    Json labels = Json::object();
    bool unlabelled = false;
    for (const Capture& capture : captures) {
      // label_key_for_variable maps the variable through options_.facts; check_selector_label_key
      // throws when the result is not a usable label key.
      const std::string label = label_key_for_variable(capture.variable, options_.facts);
      try {
        core::check_selector_label_key(label);
      } catch (const core::Error&) {
        result_.notes.push_back(fmt::format("{}: %{{{}}} has no label key (use --fact {}=LABEL); skipped", source,
                                            capture.variable, capture.variable));
        unlabelled = true;
        continue;
      }
      labels[label] = capture.text;
    }
    // All captures are checked first so that every variable without a label gets its own note
    // before the file is dropped.
    if (unlabelled) return;

    std::string joined;
    for (std::size_t i = 0; i < captures.size(); ++i) {
      if (i != 0) joined += '-';
      joined += captures[i].text;
    }
    // Captures "web" and "prod" give "web-prod"; with no captures the file's stem is used,
    // "common" for "common.yaml".
    const std::string name_part = slugify_name(joined.empty() ? file_stem(file_name_of(relative)) : joined, ".");

    ImportOptions telegraf;
    telegraf.owner = options_.owner;
    // With prefix "hiera/" and level slug "nodes" the layer prefix is "hiera/nodes".
    telegraf.prefix = fmt::format("{}/{}", trimmed_prefix(), level.slug);
    if (!labels.empty()) telegraf.selector = Json{{"matchLabels", std::move(labels)}};
    // The level's band becomes the layer's precedence, so files from earlier levels rank above
    // later ones.
    telegraf.precedence = level.band;
    ImportedFile file =
        convert_telegraf_tables(source, fmt::format("hiera-{}-{}", level.slug, name_part), tables, telegraf);
    file.path = fmt::format("{}/{}/{}.toml", trimmed_prefix(), level.slug, name_part);
    std::erase_if(file.warnings, [](const std::string& warning) { return warning.starts_with("top-level"); });
    for (const std::string& key : unknown) {
      file.warnings.push_back(fmt::format("{} is not a Telegraf setting the import knows; not imported", key));
    }
    // Called before the push so the file is not compared with itself.
    keep_apart(file);
    result_.files.push_back(std::move(file));
  }

  // Another data file already writes this path: this one goes next to it.
  void keep_apart(ImportedFile& file) {
    const auto earlier = std::find_if(result_.files.begin(), result_.files.end(),
                                      [&](const ImportedFile& other) { return other.path == file.path; });
    if (earlier == result_.files.end()) return;
    // separate_path receives a check of each candidate against every path already taken.
    std::string path = separate_path(file.path, [&](const std::string& candidate) {
      return std::any_of(result_.files.begin(), result_.files.end(),
                         [&](const ImportedFile& other) { return other.path == candidate; });
    });
    file.warnings.push_back(fmt::format("{} and {} both map to {}; the one from {} is written to {}", file.source,
                                        earlier->source, file.path, file.source, path));
    file.path = std::move(path);
  }

  void record_merged_keys(const Json& data) {
    const Json* lookup_options = member(data, "lookup_options");
    if (lookup_options == nullptr || !lookup_options->is_object()) return;
    for (const auto& [key, value] : lookup_options->items()) {
      const Json* merge = member(value, "merge");
      if (merge == nullptr) continue;
      const Json* strategy = member(*merge, "strategy");
      // merge is either a table with a strategy or the strategy itself; hash or deep marks the key
      // as merged.
      const Json& chosen = strategy != nullptr ? *strategy : *merge;
      if (chosen == "hash" || chosen == "deep") merged_.insert(key);
    }
  }

  void add_first_found_notes() {
    for (const auto& [key, count] : counts_) {
      // Keys found in one file only, or declared merged, get no note, and of the rest only plugin
      // sections are reported.
      if (count < 2 || merged_.contains(key)) continue;
      if (!one_of(std::string_view(key).substr(kKeyPrefix.size()), kPluginSections)) continue;
      result_.notes.push_back(fmt::format(
          "{} is set at {} levels with first-found lookup: in Puppet the most specific one replaces the others, as "
          "layers they add up; remove instances a more specific level drops with ensure = \"absent\"",
          key, count));
    }
  }

  // Trailing slashes are trimmed, so "x/" and "x" build the same paths.
  std::string trimmed_prefix() const { return std::string(core::trim_trailing(options_.prefix, '/')); }

  // The text after the last slash, or the whole text when there is none.
  static std::string_view file_name_of(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  }

  platform::FileSystem& files_;
  fs::path dir_;
  // Held by reference, so the caller's options must outlive the run; import_hiera_data uses the
  // run only within its own call.
  const HieraImportOptions& options_;
  HieraImport result_;
  std::set<std::string> merged_;
  // Keyed by the full "telegraf::" key and counting files, not levels.
  std::map<std::string, std::size_t> counts_;
};

}  // namespace

HieraImport import_hiera_data(platform::FileSystem& files, const fs::path& dir, const HieraImportOptions& options) {
  // A fresh HieraRun per call, so counts, notes and files never carry over between imports.
  return HieraRun(files, dir, options).run();
}

}  // namespace qm::importers
