#pragma once
// Filebeat and Winlogbeat configurations as one Elastic Agent layer. The
// input is a filebeat.yml / winlogbeat.yml (any file given by name), or a
// directory holding the configuration files of the Beats instances of one
// host: its *.yaml and *.yml files that mention the Beat ("filebeat." or
// "filebeat:" anywhere), each with the input files its
// filebeat.config.inputs.path names. Their inputs become the instances
// "inputs.{id}" of the layer "imported-{slug of the file or directory
// name}", each file's output a Route and its output credentials Secrets
// (beats_outputs.h):
//
//   filebeat.yml with one log input and an elasticsearch output
//     -> layers/imported/filebeat.toml   instance inputs.log-1 (a filestream input)
//        routes/imported-filebeat.toml
//
// What cannot be carried over becomes a warning; log inputs are converted to
// filestream inputs with the options that have new names renamed. A
// processor given without settings ("- add_cloud_metadata: ~") keeps its
// name with an empty table of settings. Within
// one file an input whose id is taken replaces the earlier one, across
// files the later file's wins: both with the warning "{source}: inputs.{id}
// appears twice; the later one is kept". Route and secret files of two
// sources that map to the same path are kept apart by separate_path, with a
// warning naming both sources.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "importers/beats_outputs.h"
#include "importers/records.h"
#include "platform/files.h"

namespace qm::importers {

enum class BeatKind : std::uint8_t { Filebeat = 0, Winlogbeat = 1 };

// "filebeat", "winlogbeat".
std::string_view beat_kind_name(BeatKind kind);

// An input file named by filebeat.config.inputs.path.
struct IncludedFile {
  std::string name;  // relative to the configuration's directory, "/"-separated
  std::string text;
};

// One configuration file that takes part in the import.
struct BeatsSource {
  std::string name;  // its file name
  std::string text;
  std::vector<IncludedFile> included;  // in path order
};

struct ConvertedBeatsFile {
  std::vector<std::string> secrets;
  std::optional<ImportedRoute> route;
  core::Json instances = core::Json::object();  // instance key to {"options": ...}
};

struct BeatsImport {
  std::string source;  // the sources' names joined with ", "
  std::string path;    // the layer's
  std::string content;
  std::vector<std::pair<std::string, std::string>> files;  // routes, then secrets: path and text
  std::vector<std::string> instances;                      // ascending
  std::vector<std::string> secrets;                        // in the order they were made
  std::vector<std::string> warnings;
};

// Fails with "reading {path}", "no {kind} config in {path}", "{name}: not
// valid YAML", "{name}: the top level is not a table", "{import name}: no
// inputs to import" or "not representable as TOML".
BeatsImport import_beats_config(platform::FileSystem& files, BeatKind kind, const std::filesystem::path& path,
                                const ImportOptions& options);

// Every source converted and merged into one layer with its routes and secrets.
BeatsImport build_beats_import(BeatKind kind, std::string_view name, const std::vector<BeatsSource>& sources,
                               const ImportOptions& options);

// One source; `several` when the import has two sources or more (input ids
// then begin with the file's prefix). Warnings are appended to `warnings`.
ConvertedBeatsFile convert_beats_file(BeatKind kind, const BeatsSource& source, bool several,
                                      std::vector<std::string>& warnings);

// A regular file (links followed) whose extension is exactly yaml or yml.
bool is_yaml_file(platform::FileSystem& files, const std::filesystem::path& path);

}  // namespace qm::importers
