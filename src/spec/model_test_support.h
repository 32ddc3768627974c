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
  out.canonical = render_canonical_toml(out.normalized, out.object.kind,
                                        collect_document_comments(text));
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
