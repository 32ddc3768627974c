#pragma once
// Vector configurations as layers: one Layer of agent kind vector per
// configuration file (TOML, YAML or JSON), its sources, transforms, sinks and
// enrichment tables as instances "{section}.{type}.{id}", its global options
// as the instance "settings.global". A configuration directory gives one
// layer per file, and one more ("{dir}.d") for the components of its
// sources/, transforms/, sinks/ and enrichment_tables/ folders, one file each.
//
// Component ids become slugs of [a-z0-9_-] that do not begin with
// "quillmesh" (My Source -> my-source, quillmesh_logs -> c_quillmesh_logs);
// the inputs that name a renamed id follow it. Warnings:
//
//   "top-level {key} is not imported"            api, tests, secret, provider
//   "{section} is not a table; skipped"
//   "{section}.{id} is not a table; skipped"
//   "{section}.{id}: renamed to {new} (component ids are [a-z0-9_-]; quillmesh* is reserved)"
//   "{section}.{id} has no type; skipped"
//   "{section}.{id}: type {type} not supported; skipped"
//   "{key}: {option} is a credential (...); move it into a Secret"
//   "{key path}: {message}"                       a finding of the spec model
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "importers/records.h"
#include "platform/files.h"

namespace qm::importers {

// A file, or a configuration directory. Fails with "reading {path}",
// "{name}: not valid TOML|JSON|YAML", "{name}: the top level is not a
// table", "{source}: no components or global options", "not representable
// as TOML", or "no Vector config files in {dir}".
std::vector<ImportedFile> import_vector_config(platform::FileSystem& files, const std::filesystem::path& path,
                                               const ImportOptions& options);

// The configuration table of one text, its format chosen by the name's
// extension (ASCII case ignored): toml, json, anything else YAML. An empty
// document is an empty table.
core::Json parse_vector_config_text(std::string_view name, std::string_view text);

// One configuration as the layer "imported-{slug of the source's stem}".
ImportedFile convert_vector_components(std::string_view source, const core::Json& config, const ImportOptions& options);

}  // namespace qm::importers
