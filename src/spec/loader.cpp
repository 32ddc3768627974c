/*
 * Loads a spec file in stages: path, TOML text, typed document, then the object's rule checks.
 * Each of the first three stages ends the load with a single finding, while the rule stage may
 * report several, sorted by message. On success, load_spec_file normalizes the object and renders
 * the canonical text with the source's comments. spec_file_findings runs the same checks and
 * throws the object away.
 */
#include "spec/loader.h"

#include <algorithm>

#include "core/error.h"
#include "spec/canonical.h"
#include "spec/comments.h"
#include "spec/normalize.h"
#include "spec/object_rules.h"
#include "spec/rule_diagnostics.h"
#include "spec/spec_text.h"

namespace qm::spec {

void sort_diagnostics_by_message(Diagnostics& diagnostics) {
  // std::string_view compares bytes as unsigned char, so "B" sorts before "a" and UTF-8 lead bytes
  // sort after ASCII. The stable sort keeps equal messages in their original order.
  std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const core::Diagnostic& a, const core::Diagnostic& b) {
    return std::string_view(a.message) < std::string_view(b.message);
  });
}

namespace {

// Every check of a spec file: the path rule, the text and its document,
// then the rule checks of the object, which lands in `object`. The
// findings, sorted by message; empty when the file passes.
Diagnostics check_spec_file(std::string_view path, std::string_view text, SpecObject& object) {
  // A bad path stops the load before the text is even parsed.
  if (!is_valid_spec_path(path)) return Diagnostics{invalid_path_diagnostic(path)};
  core::Json document;
  try {
    document = parse_spec_toml(text);
  } catch (const SpecTextError& e) {
    // TOML and text-limit errors become a single syntax finding.
    return Diagnostics{spec_text_diagnostic(path, e)};
  }
  try {
    object = parse_spec_document(document);
  } catch (const core::Error& e) {
    // Schema errors are reported as one finding built from the whole error chain.
    return Diagnostics{diagnostic_for_file("spec.schema", e.chain(), path)};
  }
  // Rule checks run only on an object that was read; they gather every finding instead of stopping
  // at the first.
  Diagnostics findings = validate_spec_object(path, object);
  sort_diagnostics_by_message(findings);
  return findings;
}

}  // namespace

Diagnostics spec_file_findings(std::string_view path, std::string_view text) {
  // The object is filled but discarded; only the findings are returned.
  SpecObject object;
  return check_spec_file(path, text, object);
}

SpecResult<SpecFile> load_spec_file(std::string_view path, std::string_view text) {
  SpecObject object;
  Diagnostics findings = check_spec_file(path, text, object);
  // Any finding at all means no SpecFile is built.
  if (!findings.empty()) return findings;
  const core::Json normalized = normalize_spec_object(object);
  // Comments come from the original text, because normalization drops them.
  std::string canonical = render_canonical_toml(normalized, object.kind, collect_document_comments(text));
  return SpecFile{std::string(path), std::move(object), std::move(canonical)};
}

SpecResult<std::string> canonicalize_spec_file(std::string_view path, std::string_view text) {
  SpecResult<SpecFile> loaded = load_spec_file(path, text);
  // A failed load passes its findings through unchanged.
  if (!loaded.ok()) return loaded.diagnostics();
  return std::move(loaded.value().canonical);
}

}  // namespace qm::spec
