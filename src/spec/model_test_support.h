#pragma once
// The model pipeline as the spec file loader will run it, for tests: text,
// document, normalized value, comments and canonical text.
#include <string>
#include <string_view>

#include "spec/canonical.h"
#include "spec/comments.h"
#include "spec/document.h"
#include "spec/normalize.h"
#include "spec/spec_text.h"

namespace qm::spec::testing {

struct Rendered {
  SpecObject object;
  core::Json normalized;
  std::string canonical;
};

inline Rendered render_text(std::string_view text) {
  Rendered out;
  out.object = parse_spec_document(parse_spec_toml(text));
  out.normalized = normalize_spec_object(out.object);
  out.canonical = render_canonical_toml(out.normalized, out.object.kind, collect_document_comments(text));
  return out;
}

// The document's message, or "<read>".
inline std::string document_error(std::string_view text) {
  try {
    (void)parse_spec_document(parse_spec_toml(text));
  } catch (const core::Error& e) {
    return e.message();
  }
  return "<read>";
}

}  // namespace qm::spec::testing

namespace qm::spec::testing {

// "code | message | path" of each finding, in order; every finding must be a
// syntax-level error of the given file.
inline std::vector<std::string> finding_lines(const std::vector<core::Diagnostic>& findings, std::string_view file) {
  std::vector<std::string> lines;
  for (const core::Diagnostic& d : findings) {
    std::string line = d.code + " | " + d.message + " | " + d.path.value_or("<none>");
    if (d.level != core::Level::L0 || d.severity != core::Severity::Error || d.file != file || d.line || d.host ||
        d.agent_kind || d.agent_version || d.artifact_hash) {
      line += " | <unexpected fields>";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

template <class Body>
Body body_of(std::string_view text) {
  return std::get<Body>(parse_spec_document(parse_spec_toml(text)).spec);
}

}  // namespace qm::spec::testing
