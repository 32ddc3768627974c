#pragma once
// The `metadata` table of every spec document.
#include <map>
#include <optional>
#include <string>

#include "spec/record_io.h"

namespace qm::spec {

struct Metadata {
  std::string name;
  std::string owner;
  std::optional<std::string> description;
  std::map<std::string, std::string> labels;

  bool operator==(const Metadata&) const = default;
};

void read_into(core::ValueReader& reader, Metadata& out);
// Reads a document's metadata without the error path: throws core::Error
// with the reader's message alone ("invalid type: integer `1`, expected a
// string", also for a label value).
Metadata read_metadata(const Json& value);
// `name`, `owner`; `description` when set; `labels` when not empty.
Json serialize_metadata(const Metadata& metadata);
inline Json write_value(const Metadata& metadata) { return serialize_metadata(metadata); }

}  // namespace qm::spec
