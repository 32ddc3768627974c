/*
 * Turns resolved MIB objects into rows for the table view and into the JSON document. Rows and
 * JSON objects take their values from the same MibObject fields. An absent optional field shows as
 * an empty cell in the table and as a missing key in the JSON.
 */
#include "commands/tools/mib_views.h"

namespace qm::commands {

using core::Json;

const std::vector<std::string>& mib_object_headers() {
  static const std::vector<std::string> headers = {"NAME", "OID", "KIND", "SYNTAX", "ACCESS", "UNITS"};
  return headers;
}

namespace {

// The returned view points into the optional's string, so it is valid only as long as that
// MibObject lives; an absent value gives an empty view.
std::string_view text_or_empty(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}

}  // namespace

std::vector<TableRowView> build_mib_objects(const std::vector<const mib::MibObject*>& objects) {
  std::vector<TableRowView> rows;
  rows.reserve(objects.size());
  for (const mib::MibObject* object : objects) {
    // Values are pushed in the same order as the headers from mib_object_headers.
    rows.push_back({object->name, object->oid, mib::kind_name(object->kind), text_or_empty(object->syntax),
                    text_or_empty(object->access), text_or_empty(object->units)});
  }
  return rows;
}

Json mib_object_json(const mib::MibObject& object) {
  Json json = Json::object();
  json["name"] = object.name;
  json["module"] = object.module;
  json["oid"] = object.oid;
  json["kind"] = std::string(mib::kind_name(object.kind));
  if (object.syntax) json["syntax"] = *object.syntax;
  if (object.access) json["access"] = *object.access;
  if (object.units) json["units"] = *object.units;
  // index is written only for objects that have one, such as table rows.
  if (!object.index.empty()) json["index"] = object.index;
  if (object.description) json["description"] = *object.description;
  return json;
}

Json unresolved_object_json(const mib::UnresolvedObject& unresolved) {
  return Json{{"name", unresolved.name}, {"module", unresolved.module}, {"parent", unresolved.parent}};
}

Json mib_document_json(const mib::MibSet& set, const std::vector<const mib::MibObject*>& selected,
                       const std::optional<std::string>& telegraf) {
  // objects follows the order of selected. unresolved and modules come from the whole set,
  // whatever is selected. An empty array still appears as a key, and the telegraf key is added
  // only when text is given.
  Json objects = Json::array();
  for (const mib::MibObject* object : selected) objects.push_back(mib_object_json(*object));
  Json unresolved = Json::array();
  for (const mib::UnresolvedObject& entry : set.unresolved) unresolved.push_back(unresolved_object_json(entry));
  Json document = Json::object();
  document["modules"] = set.modules;
  document["objects"] = std::move(objects);
  document["unresolved"] = std::move(unresolved);
  if (telegraf) document["telegraf"] = *telegraf;
  return document;
}

}  // namespace qm::commands
