#pragma once
// Small constructors of the findings that the spec checks give: severity
// error, with the level, code, message, file and key path they are told.
#include <string>
#include <string_view>

#include "core/diagnostic.h"

namespace qm::spec {

// Severity error, the given level, code and message; nothing else set.
core::Diagnostic new_diagnostic(core::Level level, std::string_view code, std::string_view message);
// new_diagnostic at the syntax level, with the file set.
core::Diagnostic diagnostic_for_file(std::string_view code, std::string_view message, std::string_view file);
// The same, taking over the message.
core::Diagnostic diagnostic_with_file_message(std::string_view code, std::string message, std::string_view file);
// A finding of the rule checks: the same, at a key path.
core::Diagnostic rule_finding(std::string_view file, std::string_view code, std::string message, std::string path);
// The diagnostic with its file or its key path replaced.
core::Diagnostic diagnostic_with_file(core::Diagnostic diagnostic, std::string_view file);
core::Diagnostic diagnostic_with_path(core::Diagnostic diagnostic, std::string_view path);

}  // namespace qm::spec
