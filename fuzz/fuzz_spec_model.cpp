// The spec model: text to typed object, normalized value and canonical text.
// The canonical text must read back to the same normalized value and render
// to itself; the rule checks must run on whatever reads; merge key paths
// must read back from their text form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "spec/canonical.h"
#include "spec/comments.h"
#include "spec/document.h"
#include "spec/instance_checks.h"
#include "spec/normalize.h"
#include "spec/references.h"
#include "spec/spec_text.h"
#include "spec/use_checks.h"

namespace {

using qm::core::Json;
using namespace qm::spec;

void run_checks(const SpecObject& object) {
  std::vector<qm::core::Diagnostic> findings;
  if (const auto* layer = std::get_if<LayerSpec>(&object.spec)) {
    check_instances("layers/f.toml", layer->agent_kind, layer->instances, findings);
    validate_uses("layers/f.toml", *layer, findings);
  } else if (const auto* bundle = std::get_if<BundleSpec>(&object.spec)) {
    check_instances("bundles/f.toml", bundle->agent_kind, bundle->instances, findings);
  } else if (const auto* templ = std::get_if<TemplateSpec>(&object.spec)) {
    std::vector<std::string> messages;
    for (const auto& [key, instance] : templ->instances) {
      (void)parse_instance_key(templ->agent_kind, key);
      ReferenceContext context{*templ, messages, key, instance, templ->agent_kind == AgentKind::Telegraf};
      check_references(instance.instance.options, context);
    }
  }
}

void check_key_path(std::string_view text) {
  KeyPath path;
  try {
    path = parse_key_path(text);
  } catch (const qm::core::Error&) {
    return;
  }
  if (parse_key_path(format_key_path(path)) != path) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check_key_path(text.substr(0, 128));
  (void)collect_document_comments(text);
  SpecObject object;
  try {
    object = parse_spec_document(parse_spec_toml(text));
  } catch (const qm::core::Error&) {
    return 0;
  }
  run_checks(object);
  const Json normalized = normalize_spec_object(object);
  const std::string canonical = render_canonical_toml(normalized, object.kind, collect_document_comments(text));
  SpecObject again;
  try {
    again = parse_spec_document(parse_spec_toml(canonical));
  } catch (const qm::core::Error&) {
    std::abort();  // the canonical text of an object always reads
  }
  if (normalize_spec_object(again) != normalized) std::abort();
  const std::string second = render_canonical_toml(normalized, again.kind, collect_document_comments(canonical));
  if (second != canonical) std::abort();
  return 0;
}
