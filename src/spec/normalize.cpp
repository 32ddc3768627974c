/*
 * Writes a typed spec object back as Json in one normalized form, so that texts meaning the same
 * thing compare equal. normalize_spec_object writes the fixed head and metadata, then
 * serialize_spec_body dispatches on the body's type. Per-kind helpers always write required keys
 * and leave out optional ones that are empty or unset. Instances are written through
 * instance_json, which drops the default ensure and re-formats merge keys. Template instances add
 * forEach on top of the same instance form.
 */
#include "spec/normalize.h"

namespace qm::spec {
namespace {

using core::Json;

// The name is copied into a std::string so it can be assigned as a Json value.
std::string agent_kind_json(AgentKind kind) { return std::string(agent_kind_text(kind)); }

template <class Map>
void put_non_empty(Json& out, const char* key, const Map& map) {
  // An empty container writes nothing, so `tags = {}` and missing tags normalize to the same
  // value.
  if (!map.empty()) out[key] = write_value(map);
}

Json usable_by_json(const std::vector<std::string>& teams) {
  // Callers skip this when the list is empty, so `usableBy = { teams = [] }` disappears entirely.
  Json out = Json::object();
  out["teams"] = write_value(teams);
  return out;
}

Json layer_json(const LayerSpec& layer) {
  Json out = Json::object();
  // Non-negative integers are unsigned in the value form, as the reader gives them.
  if (layer.precedence >= 0) {
    out["precedence"] = static_cast<std::uint64_t>(layer.precedence);
  } else {
    out["precedence"] = layer.precedence;
  }
  out["agentKind"] = agent_kind_json(layer.agent_kind);
  if (layer.agent_versions) out["agentVersions"] = layer.agent_versions->text;
  put_non_empty(out, "bundles", layer.bundles);
  put_non_empty(out, "routes", layer.routes);
  // The selector is always written, even as an empty {}.
  out["selector"] = core::selector_to_json(layer.selector);
  put_non_empty(out, "tags", layer.tags);
  put_non_empty(out, "tagsFromLabels", layer.tags_from_labels);
  if (layer.upgrade_to) out["upgradeTo"] = *layer.upgrade_to;
  // `useDefaults = {}` is dropped, because both of its lists are empty.
  if (!layer.use_defaults.tags.empty() || !layer.use_defaults.alert_labels.empty()) {
    out["useDefaults"] = serialize_use_defaults(layer.use_defaults);
  }
  put_non_empty(out, "uses", layer.uses);
  if (!layer.instances.empty()) out["instances"] = instances_to_json(layer.instances);
  return out;
}

Json bundle_json(const BundleSpec& bundle) {
  Json out = Json::object();
  out["agentKind"] = agent_kind_json(bundle.agent_kind);
  if (!bundle.instances.empty()) out["instances"] = instances_to_json(bundle.instances);
  return out;
}

Json route_json(const RouteSpec& route) {
  Json out = Json::object();
  out["agentKind"] = agent_kind_json(route.agent_kind);
  if (!route.usable_by.empty()) out["usableBy"] = usable_by_json(route.usable_by);
  // output is always written, even when it is {}.
  out["output"] = route.output;
  return out;
}

Json template_json(const TemplateSpec& spec) {
  Json out = Json::object();
  out["agentKind"] = agent_kind_json(spec.agent_kind);
  if (!spec.usable_by.empty()) out["usableBy"] = usable_by_json(spec.usable_by);
  if (spec.use_tag) out["useTag"] = *spec.use_tag;
  put_non_empty(out, "params", spec.params);
  if (!spec.instances.empty()) out["instances"] = template_instances_to_json(spec.instances);
  put_non_empty(out, "alerts", spec.alerts);
  return out;
}

Json instance_json(const Instance& instance) {
  Json out = Json::object();
  // "present" is the default and is never written, so `ensure = "present"` leaves no trace.
  if (instance.ensure == Ensure::Absent) out["ensure"] = "absent";
  if (!instance.options.empty()) out["options"] = instance.options;
  if (!instance.merge.empty()) {
    Json merge = Json::object();
    for (const auto& [path, directive] : instance.merge) {
      // Keys go back through format_key_path: the source key "\"plain\".\"a.b\"" comes out as
      // plain."a.b", quoting only the segment that needs it.
      merge[format_key_path(path)] = std::string(merge_directive_name(directive));
    }
    out["merge"] = std::move(merge);
  }
  if (instance.raw) out["raw"] = *instance.raw;
  if (instance.notes) out["notes"] = *instance.notes;
  return out;
}

}  // namespace

Json instances_to_json(const Instances& instances) {
  Json out = Json::object();
  for (const auto& [key, instance] : instances) out[key] = instance_json(instance);
  return out;
}

Json template_instances_to_json(const TemplateInstances& instances) {
  Json out = Json::object();
  for (const auto& [key, entry] : instances) {
    Json object = instance_json(entry.instance);
    // forEach is added after the instance fields, on the same object.
    if (entry.for_each) object["forEach"] = serialize_for_each(*entry.for_each);
    out[key] = std::move(object);
  }
  return out;
}

Json serialize_spec_body(const SpecBody& body) {
  return std::visit(
      [](const auto& spec) -> Json {
        using T = std::decay_t<decltype(spec)>;
        if constexpr (std::is_same_v<T, LayerSpec>) {
          return layer_json(spec);
        } else if constexpr (std::is_same_v<T, BundleSpec>) {
          return bundle_json(spec);
        } else if constexpr (std::is_same_v<T, RouteSpec>) {
          return route_json(spec);
        } else if constexpr (std::is_same_v<T, TemplateSpec>) {
          return template_json(spec);
        } else if constexpr (std::is_same_v<T, SettingsObject>) {
          // SettingsObject is itself a variant, so it is visited a second time.
          return std::visit([](const auto& settings) { return write_value(settings); }, spec);
        } else {
          // Every other body type is written by its own write_value.
          return write_value(spec);
        }
      },
      body);
}

Json normalize_spec_object(const SpecObject& object) {
  Json out = Json::object();
  // apiVersion is written as a constant, not copied from the source text.
  out["apiVersion"] = "v1alpha1";
  out["kind"] = std::string(spec_kind_name(object.kind));
  out["metadata"] = serialize_metadata(object.metadata);
  out["spec"] = serialize_spec_body(object.spec);
  return out;
}

}  // namespace qm::spec
