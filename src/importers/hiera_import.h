#pragma once
// The Telegraf data of a Hiera 5 hierarchy as layers: every data file that
// a level of hiera.yaml selects and that sets telegraf::* keys becomes one
// Telegraf layer. Each level is a precedence band ((n - i) * 100 for level
// i of n, the most specific first), and the variables its path captured
// become the layer's label selector, so each layer reaches the hosts its
// data file was meant for:
//
//   level "Per-node data", path "nodes/%{trusted.certname}.yaml",
//   data file nodes/web01.yaml
//     -> layer hiera-per-node-data-web01 at layers/hiera/per-node-data/web01.toml,
//        selector host.name = web01
//
// The tables are converted by convert_telegraf_tables. Notes on the whole
// hierarchy (skipped levels, variables without a label key, keys that add
// up as layers where Puppet's first-found lookup would replace them) come
// back apart from the files. Two data files that map to the same layer path
// are kept apart by separate_path, with a warning that names both.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "importers/records.h"
#include "platform/files.h"

namespace qm::importers {

struct HieraImportOptions {
  std::string owner = "admins";
  std::string prefix = "layers/hiera";       // one subdirectory per level; trailing "/" ignored
  std::map<std::string, std::string> facts;  // variable name to label key
};

struct HieraImport {
  std::vector<ImportedFile> files;  // by level, pattern, data file
  std::vector<std::string> notes;
};

// `dir` holds hiera.yaml. Fails with "reading {path}", "hiera.yaml: not
// valid YAML", "hiera.yaml: only Hiera 5 hierarchies are imported",
// "hiera.yaml: no hierarchy", a data file's system error alone,
// "{source}: not valid YAML", "not representable as TOML", the Telegraf
// conversion's errors, or "no data file of {hiera.yaml} sets telegraf::*".
HieraImport import_hiera_data(platform::FileSystem& files, const std::filesystem::path& dir,
                              const HieraImportOptions& options);

}  // namespace qm::importers
