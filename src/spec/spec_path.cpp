/*
 * Checks that a spec file path is acceptable, and builds the error diagnostics for a bad path or a
 * text syntax error.
 */
#include "core/unicode.h"
#include "spec/spec_text.h"

namespace qm::spec {

bool is_valid_spec_path(std::string_view path) {
  // Needs a .toml ending; ".toml" alone passes this check but then fails as a segment starting
  // with a dot.
  if (path.size() < 5 || !path.ends_with(".toml")) return false;
  if (path.size() > 1024) return false;
  if (path.front() == '/') return false;
  std::size_t start = 0;
  // Splits on '/' and rejects empty or dot-led segments: "a//b.toml", "../x.toml" and "a/.b.toml"
  // all fail, while "docs/x.toml" passes.
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view segment =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment.empty() || segment.front() == '.') return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::size_t pos = 0;
  while (pos < path.size()) {
    // ASCII, the common case, without decoding.
    if (const auto byte = static_cast<unsigned char>(path[pos]); byte < 0x80) {
      if (byte < 32 || byte == 127 || byte == '\\') return false;
      ++pos;
      continue;
    }
    std::optional<char32_t> ch = core::decode_utf8(path, pos);
    if (!ch) continue;
    // Decoded characters are rejected as C0 controls, DEL, backslash or the C1 range 128 to 159,
    // widening the byte rule above.
    if (*ch < 32 || (*ch >= 127 && *ch <= 159) || *ch == U'\\') return false;
  }
  return true;
}

core::Diagnostic invalid_path_diagnostic(std::string_view path) {
  core::Diagnostic diagnostic;
  diagnostic.level = core::Level::L0;
  diagnostic.severity = core::Severity::Error;
  diagnostic.code = "spec.invalid_path";
  diagnostic.message = "invalid spec path " + core::quoted_form(path);
  diagnostic.file = std::string(path);
  return diagnostic;
}

core::Diagnostic spec_text_diagnostic(std::string_view path, const SpecTextError& error) {
  core::Diagnostic diagnostic;
  diagnostic.level = core::Level::L0;
  diagnostic.severity = core::Severity::Error;
  diagnostic.code = "spec.syntax";
  diagnostic.message = error.message();
  diagnostic.file = std::string(path);
  // Only the syntax diagnostic carries a line, taken from the error.
  diagnostic.line = error.line();
  return diagnostic;
}

}  // namespace qm::spec
