/*
 * Turns the JSON value form of a spec document into a typed SpecObject, throwing core::Error at
 * the first problem. parse_spec_document checks the envelope (top-level keys, apiVersion, kind,
 * metadata), then hands the spec table to build_kind_spec, which picks a builder by kind. Layer,
 * Bundle, Route and Template bodies are checked field by field here; the other kinds and the
 * Settings records go through parse_typed_value. Each step is run inside wrapped, so a nested
 * failure carries the path it came through, as in "spec: uses: a: ...".
 */
#include "spec/document.h"

#include <limits>

#include <fmt/format.h>

#include "core/error.h"
#include "core/unicode.h"

namespace qm::spec {
namespace {

using core::Json;

// Marked noreturn so the functions below can end on fail without returning a value.
[[noreturn]] void fail(std::string message) { throw core::Error(std::move(message)); }

// Runs `read`; a failure's message is put into `wrapper` ("uses: {}").
template <class F>
auto wrapped(std::string_view wrapper, F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const core::Error& e) {
    fail(fmt::format(fmt::runtime(wrapper), e.message()));
  }
}

// A non-negative integer may be held as unsigned, so the second branch accepts it when it is at
// most the int64 maximum. 9223372036854775807 reads, but 9223372036854775808 falls through to the
// failure. Floats, strings and a missing key also fail.
std::int64_t read_precedence(const Json& spec) {
  const Json* value = core::find_member(spec, "precedence");
  if (value != nullptr) {
    if (value->is_number_integer() && !value->is_number_unsigned()) {
      return value->get<std::int64_t>();
    }
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(value->get<std::uint64_t>());
    }
  }
  fail("missing or non-integer precedence");
}

// The checks run in a fixed order, which decides the message for a broken layer. Unknown keys are
// checked first, then precedence, then agentKind. An empty spec therefore reports the missing
// precedence, not the missing agentKind.
LayerSpec build_layer(const Json& spec) {
  check_unknown_keys(spec, {"precedence", "agentKind", "agentVersions", "bundles", "routes", "selector", "tags",
                            "tagsFromLabels", "upgradeTo", "useDefaults", "uses", "instances"});
  LayerSpec layer;
  layer.precedence = read_precedence(spec);
  layer.agent_kind = parse_agent_kind_key(spec);
  if (const Json* versions = core::find_member(spec, "agentVersions")) {
    if (!versions->is_string()) fail("agentVersions must be a string");
    layer.agent_versions = parse_agent_versions(versions->get_ref<const std::string&>());
  }
  const Json* selector = core::find_member(spec, "selector");
  // There is no default selector: a layer that should match every host must say selector = {}.
  if (selector == nullptr) fail("missing selector (use selector = {} for every host)");
  layer.selector = wrapped("selector: {}", [&] { return core::selector_from_json(*selector); });
  if (const Json* tags = core::find_member(spec, "tags")) {
    if (!tags->is_object()) fail("tags must be a table");
    for (auto it = tags->begin(); it != tags->end(); ++it) {
      if (!it.value().is_string()) fail(fmt::format("tags.{} must be a string", it.key()));
      layer.tags.emplace(it.key(), it.value().get<std::string>());
    }
  }
  if (const Json* from_labels = core::find_member(spec, "tagsFromLabels")) {
    layer.tags_from_labels = wrapped("tagsFromLabels: {} (a table of tag name = label key)", [&] {
      return parse_typed_value<std::map<std::string, std::string>>(*from_labels);
    });
  }
  // Runs after both tables are read, so a tag named in tags and in tagsFromLabels is rejected
  // whichever one the document lists first.
  for (const auto& [tag, value] : layer.tags) {
    if (layer.tags_from_labels.count(tag) != 0) {
      fail(fmt::format("tag {} is both in tags and tagsFromLabels", tag));
    }
  }
  if (const Json* upgrade = core::find_member(spec, "upgradeTo")) {
    if (!upgrade->is_string()) fail("upgradeTo must be a string");
    // Relies on agent_kind having been read above.
    if (layer.agent_kind != AgentKind::ElasticAgent) fail("upgradeTo is for elastic-agent layers");
    const std::string& text = upgrade->get_ref<const std::string&>();
    if (!core::parse_version(text)) {
      fail(fmt::format("upgradeTo {} is not a version like 9.5.6", core::quoted_form(text)));
    }
    layer.upgrade_to = text;
  }
  if (const Json* defaults = core::find_member(spec, "useDefaults")) {
    layer.use_defaults = wrapped("useDefaults: {}", [&] { return parse_typed_value<UseDefaults>(*defaults); });
  }
  if (const Json* uses = core::find_member(spec, "uses")) {
    layer.uses = wrapped("uses: {}", [&] { return parse_typed_value<std::map<std::string, Use>>(*uses); });
  }
  layer.bundles = read_string_list(spec, "bundles");
  layer.routes = read_string_list(spec, "routes");
  layer.instances = parse_instance(core::find_member(spec, "instances"));
  return layer;
}

BundleSpec build_bundle(const Json& spec) {
  // Only agentKind and instances are allowed, and agentKind is required.
  check_unknown_keys(spec, {"agentKind", "instances"});
  BundleSpec bundle;
  bundle.agent_kind = parse_agent_kind_key(spec);
  bundle.instances = parse_instance(core::find_member(spec, "instances"));
  return bundle;
}

RouteSpec build_route(const Json& spec) {
  check_unknown_keys(spec, {"agentKind", "usableBy", "output"});
  RouteSpec route;
  route.agent_kind = parse_agent_kind_key(spec);
  route.usable_by = read_usable_by(spec);
  const Json* output = core::find_member(spec, "output");
  // The output table is stored whole, with no check of its members; a missing output and a
  // non-table output give the same message.
  if (output == nullptr || !output->is_object()) fail("route needs an [spec.output] table");
  route.output = *output;
  return route;
}

TemplateSpec build_template(const Json& spec) {
  // Unlike a layer, a template has no precedence or selector. Its instances are read with
  // parse_instances, not parse_instance.
  check_unknown_keys(spec, {"agentKind", "usableBy", "useTag", "params", "instances", "alerts"});
  TemplateSpec spec_out;
  spec_out.agent_kind = parse_agent_kind_key(spec);
  if (const Json* use_tag = core::find_member(spec, "useTag")) {
    if (!use_tag->is_string()) fail("useTag must be a string");
    spec_out.use_tag = use_tag->get<std::string>();
  }
  if (const Json* params = core::find_member(spec, "params")) {
    spec_out.params = wrapped("params: {}", [&] { return parse_typed_value<std::map<std::string, Param>>(*params); });
  }
  if (const Json* alerts = core::find_member(spec, "alerts")) {
    spec_out.alerts = wrapped("alerts: {}", [&] { return parse_typed_value<std::map<std::string, Alert>>(*alerts); });
  }
  spec_out.usable_by = read_usable_by(spec);
  spec_out.instances = parse_instances(core::find_member(spec, "instances"));
  return spec_out;
}

SettingsObject build_settings(std::string_view name, const Json& spec) {
  // The position of `name` in kSettingsNames selects the case, so the cases, kSettingsNames and
  // the SettingsObject alternatives must stay in one order. A name that is absent, or differs only
  // in case, gives index 7 and reaches the failure below. For example, "Telegraf" lists the seven
  // accepted names.
  switch (std::find(kSettingsNames.begin(), kSettingsNames.end(), name) - kSettingsNames.begin()) {
    case 0: return parse_typed_value<TelegrafSettings>(spec);
    case 1: return parse_typed_value<ElasticSettings>(spec);
    case 2: return parse_typed_value<VectorSettings>(spec);
    case 3: return parse_typed_value<JourneySettings>(spec);
    case 4: return parse_typed_value<RetentionSettings>(spec);
    case 5: return parse_typed_value<AssistantSettings>(spec);
    case 6: return parse_typed_value<AlertingSettings>(spec);
    default: break;
  }
  fail(fmt::format("unknown Settings object {}; expected one of {}", core::quoted_form(name),
                   fmt::join(kSettingsNames, ", ")));
}

}  // namespace

// Returns `value` so a caller can check and use it in one expression. Keys are compared exactly,
// so "agentkind" is unknown. Only the first unknown key in iteration order is reported.
const Json& check_unknown_keys(const Json& value, std::initializer_list<std::string_view> allowed) {
  if (!value.is_object()) fail("expected a table");
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
      fail("unknown field " + core::quoted_form(it.key()));
    }
  }
  return value;
}

AgentKind parse_agent_kind_key(const Json& spec) {
  const Json* value = core::find_member(spec, "agentKind");
  if (value == nullptr || !value->is_string()) fail("missing agentKind");
  AgentKind kind = parse_agent_kind(value->get_ref<const std::string&>());
  // The quillmesh-agent kind is refused for every kind built here; unknown kind names fail inside
  // parse_agent_kind.
  if (kind == AgentKind::QuillmeshAgent) {
    fail("agentKind quillmesh-agent is configured by Journey objects");
  }
  return kind;
}

AgentVersions parse_agent_versions(std::string_view text) {
  try {
    // Keeps the text as written beside the parsed requirement, so it can be shown again verbatim.
    return AgentVersions{std::string(text), core::parse_version_req(text)};
  } catch (const core::Error& e) {
    // Prefixes the parser's message with the quoted text, as in: agentVersions "?": ...
    fail(fmt::format("agentVersions {}: {}", core::quoted_form(text), e.message()));
  }
}

std::vector<std::string> read_usable_by(const Json& spec) {
  const Json* usable_by = core::find_member(spec, "usableBy");
  // A missing usableBy, or one with no teams, gives an empty list. A usableBy that is present must
  // be a table holding only teams.
  if (usable_by == nullptr) return {};
  check_unknown_keys(*usable_by, {"teams"});
  const Json* teams = core::find_member(*usable_by, "teams");
  if (teams == nullptr) return {};
  return wrapped("usableBy.teams: {}", [&] { return parse_typed_value<std::vector<std::string>>(*teams); });
}

std::vector<std::string> read_string_list(const Json& spec, std::string_view key) {
  const Json* value = core::find_member(spec, key);
  // A missing key gives an empty list; a bad value's message gets the key as its prefix, as in
  // "bundles: invalid type: ...".
  if (value == nullptr) return {};
  try {
    return parse_typed_value<std::vector<std::string>>(*value);
  } catch (const core::Error& e) {
    fail(fmt::format("{}: {}", key, e.message()));
  }
}

// The returned body becomes the SpecBody alternative of the same kind. The failure after the
// switch is reached only when `kind` holds a value outside the enumerators.
SpecBody build_kind_spec(SpecKind kind, std::string_view name, const Json& spec) {
  switch (kind) {
    case SpecKind::Layer: return build_layer(spec);
    case SpecKind::Bundle: return build_bundle(spec);
    case SpecKind::Route: return build_route(spec);
    case SpecKind::Secret: return parse_typed_value<Secret>(spec);
    case SpecKind::Journey: return parse_typed_value<Journey>(spec);
    case SpecKind::RolloutPolicy: return parse_typed_value<RolloutPolicy>(spec);
    case SpecKind::ApprovalPolicy: return parse_typed_value<ApprovalPolicy>(spec);
    case SpecKind::Settings: return build_settings(name, spec);
    case SpecKind::Placement: return parse_typed_value<Placement>(spec);
    case SpecKind::Template: return build_template(spec);
  }
  fail("unknown SpecKind");
}

SpecObject parse_spec_document(const Json& document) {
  if (!document.is_object()) fail("document must be a table");
  // Unknown top-level keys are checked before apiVersion, so a document with "Kind" and no
  // apiVersion reports the unknown key.
  for (auto it = document.begin(); it != document.end(); ++it) {
    const std::string& key = it.key();
    if (key != "apiVersion" && key != "kind" && key != "metadata" && key != "spec") {
      fail("unknown top-level key " + core::quoted_form(key));
    }
  }
  const Json* api_version = core::find_member(document, "apiVersion");
  if (api_version == nullptr || !api_version->is_string()) fail("missing apiVersion");
  // The version is compared as an exact string.
  if (api_version->get_ref<const std::string&>() != "v1alpha1") {
    fail(fmt::format("unsupported apiVersion {}, expected {}",
                     core::quoted_form(api_version->get_ref<const std::string&>()), core::quoted_form("v1alpha1")));
  }
  const Json* kind_value = core::find_member(document, "kind");
  if (kind_value == nullptr || !kind_value->is_string()) fail("missing kind");
  SpecObject object;
  object.kind = parse_spec_kind(kind_value->get_ref<const std::string&>());
  const Json* metadata = core::find_member(document, "metadata");
  if (metadata == nullptr) fail("missing [metadata]");
  object.metadata = wrapped("metadata: {}", [&] { return read_metadata(*metadata); });
  // A document without [spec] is read as if it had an empty table. Kinds whose fields are all
  // optional still read, and a layer reports its missing precedence. The static object keeps the
  // reference below valid.
  static const Json kEmpty = Json::object();
  const Json* spec = core::find_member(document, "spec");
  object.spec =
      wrapped("spec: {}", [&] { return build_kind_spec(object.kind, object.metadata.name, spec ? *spec : kEmpty); });
  return object;
}

}  // namespace qm::spec
