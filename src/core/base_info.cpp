/*
 * Reads and writes the working copy's base record. Reading goes through the shared record reader,
 * with field tables that mark which members must appear. Writing builds the pretty text by hand,
 * two spaces per level, in a form that reads back to an equal BaseInfo. change_set_ref_to_json
 * gives the same reference as a Json value.
 */
#include "core/base_info.h"

#include <array>

#include "core/record_reader.h"
#include "core/strict_json.h"

namespace qm::core {

namespace {

// id and number must appear; state may be absent or null and then stays empty. The table order is
// also the element order of the array form, e.g. ["i", 2, "s"].
constexpr std::array kChangeSetRefFields{
    field<&ChangeSetRef::id>("id", Presence::Required),
    field<&ChangeSetRef::number>("number", Presence::Required),
    field<&ChangeSetRef::state>("state", Presence::Defaulted),
};

constexpr std::array kBaseInfoFields{
    field<&BaseInfo::revision>("revision", Presence::Required),
    field<&BaseInfo::change_set>("change_set", Presence::Defaulted),
};

// Writes the indent, the quoted key and ": "; the caller then appends the value.
void append_member(std::string& out, int indent, std::string_view key) {
  out.append(static_cast<std::size_t>(indent), ' ');
  append_json_string(out, key);
  out += ": ";
}

}  // namespace

void read_into(ValueReader& reader, ChangeSetRef& out) {
  read_record(reader, "ChangeSetRef", kChangeSetRefFields, out);
}

void read_into(ValueReader& reader, BaseInfo& out) { read_record(reader, "BaseInfo", kBaseInfoFields, out); }

BaseInfo read_base_info(std::string_view text) { return read_json_text<BaseInfo>(text); }

void write_change_set_ref(std::string& out, const ChangeSetRef& ref, int indent) {
  out += "{\n";
  append_member(out, indent + 2, "id");
  append_json_string(out, ref.id);
  out += ",\n";
  append_member(out, indent + 2, "number");
  out += std::to_string(ref.number);
  // An absent state is left out rather than written as null, so the comma before it is written
  // only with it.
  if (ref.state) {
    out += ",\n";
    append_member(out, indent + 2, "state");
    append_json_string(out, *ref.state);
  }
  out += "\n";
  out.append(static_cast<std::size_t>(indent), ' ');
  out += "}";
}

std::string write_base_info(const BaseInfo& base) {
  std::string out = "{\n";
  append_member(out, 2, "revision");
  out += std::to_string(base.revision);
  if (base.change_set) {
    out += ",\n";
    append_member(out, 2, "change_set");
    write_change_set_ref(out, *base.change_set, 2);
  }
  // The closing brace has no indent and no final line feed, which the test's exact text depends
  // on.
  out += "\n}";
  return out;
}

Json change_set_ref_to_json(const ChangeSetRef& ref) {
  Json object = Json::object();
  object["id"] = ref.id;
  object["number"] = ref.number;
  if (ref.state) object["state"] = *ref.state;
  return object;
}

}  // namespace qm::core
