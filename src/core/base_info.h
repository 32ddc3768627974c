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

// Appends the pretty text of `ref` at a member's value position: its
// members are indented by `indent` + 2 spaces, its closing brace by `indent`.
void write_change_set_ref(std::string& out, const ChangeSetRef& ref, int indent);

class ValueReader;
// The records for the record reader (record_reader.h).
void read_into(ValueReader& reader, ChangeSetRef& out);
void read_into(ValueReader& reader, BaseInfo& out);

// {"id": …, "number": …, "state": … (only when present)}.
Json change_set_ref_to_json(const ChangeSetRef& ref);

}  // namespace qm::core
