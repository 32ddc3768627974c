#pragma once
// The records every importer shares: what the operator chose for the files
// an import writes, and one file an import returns in memory. Importers read
// their input through a platform::FileSystem and return texts; they never
// write a file and never print.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace qm::importers {

// The operator's choices for the layers of a Telegraf, Vector or Beats import.
struct ImportOptions {
  std::string owner = "admins";            // `metadata.owner` of every file written
  std::string prefix = "layers/imported";  // directory of the layers; trailing "/" ignored
  // The layers' label selector in its table form ({"matchLabels": ...,
  // "matchExpressions": [...]}); none selects every host.
  std::optional<core::Json> selector;
  std::int64_t precedence = 400;
};

// One spec file an importer returns.
struct ImportedFile {
  std::string source;                  // the input it came from
  std::string path;                    // "/"-separated, relative to the working-copy root
  std::string content;                 // the file's whole TOML text
  std::vector<std::string> instances;  // instance keys of the layer, ascending
  std::vector<std::string> warnings;   // in the order they arose
};

}  // namespace qm::importers
