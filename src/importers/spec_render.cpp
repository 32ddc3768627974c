/*
 * Turns importer documents into spec-file text: render_spec_file strips nulls and writes TOML,
 * re-wrapping a writer failure, then canonical_or_written keeps the unchanged text when
 * canonicalizing fails and copies each diagnostic into the caller's warnings.
 */
#include "importers/spec_render.h"

#include <fmt/format.h>

#include "core/error.h"
#include "importers/toml_writer.h"
#include "spec/loader.h"

namespace qm::importers {

std::string canonical_or_written(std::string_view path, std::string text, std::vector<std::string>& warnings) {
  spec::SpecResult<std::string> canonical = spec::canonicalize_spec_file(path, text);
  if (canonical.ok()) return std::move(canonical.value());
  for (const core::Diagnostic& diagnostic : canonical.diagnostics()) {
    // A finding without a key path reads ": message".
    warnings.push_back(fmt::format("{}: {}", diagnostic.path.value_or(""), diagnostic.message));
  }
  return text;
}

std::string render_spec_file(std::string_view path, core::Json document, std::vector<std::string>& warnings) {
  remove_nulls(document);
  std::string text;
  try {
    text = write_toml_document(document);
  } catch (const core::Error& error) {
    throw core::Error("not representable as TOML", {error.message()});
  }
  return canonical_or_written(path, std::move(text), warnings);
}

}  // namespace qm::importers
