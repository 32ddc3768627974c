/*
 * Recognises the reference tables that may stand in instance options and checks each one against
 * its template. classify_reference tries the shapes in a fixed order (param, each, component,
 * tagKeys) and falls back to PlainValue; the names it returns are views into the value it was
 * given, so that value must outlive the result. check_references descends only through plain
 * objects and arrays, never into a recognised reference. It appends one message for each reference
 * that the template, the instance or the agent kind cannot satisfy.
 */
#include "spec/references.h"

#include <fmt/format.h>

#include "core/unicode.h"

namespace qm::spec {
namespace {

using core::Json;

// A format that is present but not a string is dropped, and the reference stays valid with no
// format: {"param": "p", "format": 5} is still a ParamRef.
std::optional<std::string_view> format_of(const Json& table) {
  auto it = table.find("format");
  if (it == table.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

// Every key must be a or b, but neither has to be present; an empty object passes.
bool only_keys(const Json& table, std::string_view a, std::string_view b) {
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it.key() != a && it.key() != b) return false;
  }
  return true;
}

}  // namespace

ReferenceKind classify_reference(const Json& value) {
  if (!value.is_object()) return PlainValue{};
  // Any key besides param and format makes the table a plain value: {"param": "port", "default":
  // 1} is walked as ordinary data.
  if (auto param = value.find("param");
      param != value.end() && param->is_string() && only_keys(value, "param", "format")) {
    return ParamRef{param->get_ref<const std::string&>(), format_of(value)};
  }
  // Only a literal true counts; {"each": false} is plain.
  if (auto each = value.find("each");
      each != value.end() && each->is_boolean() && each->get<bool>() && only_keys(value, "each", "format")) {
    return EachRef{format_of(value)};
  }
  // component and tagKeys must each be the table's only key.
  if (value.size() == 1) {
    auto only = value.begin();
    if (only.key() == "component" && only.value().is_string()) {
      return ComponentRef{only.value().get_ref<const std::string&>()};
    }
    if (only.key() == "tagKeys" && only.value().is_array()) {
      TagKeysRef ref;
      // Non-string elements are skipped rather than refused: ["host", 5] gives the keys {"host"}.
      for (const Json& element : only.value()) {
        if (element.is_string()) ref.keys.emplace_back(element.get_ref<const std::string&>());
      }
      return ref;
    }
  }
  return PlainValue{};
}

void check_references(const Json& value, ReferenceContext& context) {
  const std::string_view key = context.instance_key;
  const TemplateSpec& spec = context.template_spec;
  ReferenceKind kind = classify_reference(value);
  // Plain structured values are walked child by child; scalars end the walk.
  if (std::holds_alternative<PlainValue>(kind)) {
    if (value.is_structured()) {
      for (const Json& child : value) check_references(child, context);
    }
    return;
  }
  if (auto* param = std::get_if<ParamRef>(&kind)) {
    if (spec.params.find(std::string(param->name)) == spec.params.end()) {
      context.messages.push_back(fmt::format("{}: no parameter {}", key, core::quoted_form(param->name)));
    }
  } else if (std::holds_alternative<EachRef>(kind)) {
    // The current item exists only in an instance that has forEach.
    if (!context.instance.for_each) {
      context.messages.push_back(fmt::format("{}: {{ each = true }} needs forEach", key));
    }
  } else if (auto* component = std::get_if<ComponentRef>(&kind)) {
    if (spec.agent_kind != AgentKind::Vector) {
      context.messages.push_back(fmt::format("{}: component references are for vector templates", key));
    } else {
      auto target = spec.instances.find(std::string(component->name));
      // The target must be an instance of the same template and must itself have no forEach; a
      // missing name and a forEach instance give the same message.
      if (target == spec.instances.end() || target->second.for_each) {
        context.messages.push_back(fmt::format("{}: component {} is no instance of the template without forEach", key,
                                               core::quoted_form(component->name)));
      }
    }
  } else if (std::holds_alternative<TagKeysRef>(kind)) {
    // Only the template kind is checked here; the listed keys themselves are not looked at.
    if (!context.telegraf) {
      context.messages.push_back(fmt::format("{}: tagKeys is for telegraf templates", key));
    }
  }
}

}  // namespace qm::spec
