/*
 * Builds core::Diagnostic values for the spec checks. Every builder sets severity Error.
 * new_diagnostic takes its level, the file-taking builders fix level L0, and rule_finding adds a
 * key path on top. The two with_ helpers take the diagnostic by value and return the changed copy.
 */
#include "spec/rule_diagnostics.h"

namespace qm::spec {

core::Diagnostic new_diagnostic(core::Level level, std::string_view code, std::string_view message) {
  core::Diagnostic diagnostic;
  diagnostic.level = level;
  diagnostic.severity = core::Severity::Error;
  diagnostic.code = std::string(code);
  diagnostic.message = std::string(message);
  return diagnostic;
}

core::Diagnostic diagnostic_for_file(std::string_view code, std::string_view message, std::string_view file) {
  core::Diagnostic diagnostic = new_diagnostic(core::Level::L0, code, message);
  diagnostic.file = std::string(file);
  return diagnostic;
}

// Sets the fields itself instead of calling new_diagnostic, which takes a string_view, so the
// message is moved in rather than copied.
core::Diagnostic diagnostic_with_file_message(std::string_view code, std::string message, std::string_view file) {
  core::Diagnostic diagnostic;
  diagnostic.level = core::Level::L0;
  diagnostic.severity = core::Severity::Error;
  diagnostic.code = std::string(code);
  diagnostic.message = std::move(message);
  diagnostic.file = std::string(file);
  return diagnostic;
}

// The file comes first here but last in the other builders.
core::Diagnostic rule_finding(std::string_view file, std::string_view code, std::string message, std::string path) {
  core::Diagnostic finding = diagnostic_with_file_message(code, std::move(message), file);
  finding.path = std::move(path);
  return finding;
}

// The caller's diagnostic is left unchanged; only the returned copy carries the new file.
core::Diagnostic diagnostic_with_file(core::Diagnostic diagnostic, std::string_view file) {
  diagnostic.file = std::string(file);
  return diagnostic;
}

core::Diagnostic diagnostic_with_path(core::Diagnostic diagnostic, std::string_view path) {
  diagnostic.path = std::string(path);
  return diagnostic;
}

}  // namespace qm::spec
