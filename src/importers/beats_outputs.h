#pragma once
// The output of a Filebeat or Winlogbeat configuration as a Route, and its
// credentials as Secrets. A file's one enabled output (the first in key
// order) becomes the route "imported-{prefix}" when Elastic Agent has it
// (elasticsearch, logstash, kafka); each credential option is replaced by a
// reference to a Secret that the operator still has to fill, and the
// credential's value is dropped:
//
//   output.elasticsearch.password: ${ES_PWD}   (in filebeat.yml)
//     -> route output password = { secretRef = "imported_filebeat_password" },
//        "filebeat.yml: output.elasticsearch.password (a keystore or environment
//         reference) is now Secret imported_filebeat_password: set its value"
//
// Warnings of the output step, in the order they arise:
//   "{source}: {n} enabled outputs; only {name} is imported"
//   "{source}: output.{name} is not an Elastic Agent output; not imported"
//   "{source}: output.{name}.{option} is not imported: Elastic Agent writes data streams"
//   "{source}: output.{name}.{option} ({description}) is now Secret {secret}: set its value"
//   "{source}: no output imported; attach a route to the layer"
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "importers/records.h"

namespace qm::importers {

struct ImportedRoute {
  std::string name;
  core::Json output;  // "type" and the output's options
};

struct BeatsOutput {
  std::optional<ImportedRoute> route;
  std::vector<std::string> secrets;  // names, in the order of the credential options
};

// Takes "output" from the normalized document.
BeatsOutput take_beats_output(core::Json& document, std::string_view source, const std::string& route_name,
                              std::vector<std::string>& warnings);

// "{route name with - and . as _}_{option with . as _}".
std::string secret_name(std::string_view route_name, std::string_view option);

// The Route and Secret documents; `sources` are the import's source names
// joined with ", ".
core::Json route_document(const ImportedRoute& route, const ImportOptions& options, std::string_view sources);
core::Json secret_document(std::string_view name, const ImportOptions& options, std::string_view sources);

}  // namespace qm::importers
