#pragma once
// The working copy's memory of its base revision and change set, kept as
// pretty JSON in .quillmesh/base.json.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace qm::core {

struct ChangeSetRef {
  std::string id;
  std::int64_t number = 0;
  std::optional<std::string> state;

  bool operator==(const ChangeSetRef&) const = default;
};

struct BaseInfo {
  std::int64_t revision = 0;
  std::optional<ChangeSetRef> change_set;

  bool operator==(const BaseInfo&) const = default;
};

// Reads base.json text strictly (duplicate keys, nesting, trailing
// characters); throws RecordError with "… at line L column C".
BaseInfo read_base_info(std::string_view text);

// The pretty text form, without a final line feed; fields in record order,
// absent optional members left out.
std::string write_base_info(const BaseInfo& base);

// {"id": …, "number": …, "state": … (only when present)}.
Json change_set_ref_to_json(const ChangeSetRef& ref);

}  // namespace qm::core
