#pragma once
// Telegraf configurations as layers: one Layer of agent kind telegraf per
// .conf file, its plugin tables as instances ("inputs.cpu",
// "outputs.influxdb.prod"), [agent] as the instance "settings.agent",
// [global_tags] as the layer's tags. What cannot be carried over becomes a
// warning of the file concerned:
//
//   "top-level {key} is not imported"
//   "{section}.{plugin} is not a table; skipped"
//   "{section}.{plugin}: plugin name not supported; skipped"
//   "{key}: alias {alias} was taken; renamed"
//   "{key path}: {message}"            a finding of the spec model
//   "{key}: {option} is a credential (...); move it into a Secret"
//
// Files go to "{prefix}/{name}.toml", the layer named "imported-{slug of
// the file stem}" and the path without that "imported-"; files of one import
// that would share a path are kept apart by separate_path.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "importers/records.h"
#include "platform/files.h"

namespace qm::importers {

// One file, or a directory's *.conf files and those of its telegraf.d, in
// byte order of their names relative to the directory ("telegraf.conf",
// "telegraf.d/cpu.conf"). Fails with "no *.conf files in {path}" when there
// is none, "reading {file}" over the system's message, or the first file's
// conversion error.
std::vector<ImportedFile> import_telegraf_config(platform::FileSystem& files, const std::filesystem::path& path,
                                                 const ImportOptions& options);

// The layer "imported-{slug}" of one file, named by its source.
ImportedFile import_telegraf_file(std::string_view source, std::string_view text, const ImportOptions& options);

// Telegraf tables (TOML text) as the layer `layer_name`. Fails with
// "{source}: not valid TOML" over the reader's message, or
// "{source}: no plugins, [agent] or [global_tags]".
ImportedFile convert_telegraf_tables(std::string_view source, std::string_view layer_name, std::string_view text,
                                     const ImportOptions& options);

// Side by side: for each input instance of `files` whose section.plugin
// also runs in one of `local` (the directory that stays on the hosts), the
// warning "{key}: {section.plugin} is also in the local directory
// ({sources}); side by side, Telegraf runs both". Returns how many it added.
std::size_t warn_local_duplicates(std::vector<ImportedFile>& files, const std::vector<ImportedFile>& local);

}  // namespace qm::importers
