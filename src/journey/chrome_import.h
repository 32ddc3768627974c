#pragma once
// The Chrome Recorder import: a recording exported from the Chrome DevTools
// Recorder (a JSON document with a title and a list of steps) becomes the
// canonical text of a Journey spec file whose script calls the `app` step
// functions, with the start URL, the recorded pages' hosts, the viewport and
// a runner selector. What cannot be converted stays in the script as a
// "// TODO(import): " line and comes back as a warning. The import reads no
// file and writes nothing; the `journey import-chrome` command writes `text`
// to `path` below its base directory and prints the warnings.
//
// Step types converted: navigate, click, doubleClick, change (a fill; the
// value of a field whose recorded selectors name a password is replaced by
// app.secret("password")), waitForElement, keyDown followed by the keyUp of
// the same key (a press), setViewport. Every other step, a step in another
// frame or target (but navigate and setViewport), and a step missing what
// its conversion needs become TODO lines. A change step that becomes a TODO
// line while its selectors name a password has its `value` replaced by
// "<redacted>" there, and counts as a dropped password: the recorded
// password never reaches the spec file.
//
// Failures (ChromeImportError, shown as "invalid recording: {}" or
// "invalid journey: {}"):
//   Journey    "invalid journey name {quoted}"  the name is no Journey name
//   Recording  "no steps"                       `steps` missing or no array
//   Recording  "the recording has no navigate step"
//   Journey    the spec check's messages joined with "; "  (an invalid
//              `interval`, say)
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "journey/script_builder.h"

namespace qm::journey {

struct ChromeImportOptions {
  std::string name;                     // metadata.name; names the file too
  std::string owner;                    // metadata.owner ("unowned" when the user gave none)
  std::optional<std::string> interval;  // spec.interval, "5m" when absent
  // spec.selector in table form (matchLabels, matchExpressions); when absent
  // matchLabels role=synthetic-runner, with a warning.
  std::optional<core::Json> selector;
};

struct ImportedJourney {
  std::string path;  // "journeys/{name}.toml", relative
  std::string text;  // canonical TOML of the Journey document
  std::vector<std::string> warnings;
  std::vector<TypedValue> typed_values;
  std::uint32_t dropped_passwords = 0;
};

enum class ChromeImportErrorKind { Recording, Journey };

// "invalid recording: {}" or "invalid journey: {}".
std::string format_chrome_import_error(ChromeImportErrorKind kind, std::string_view message);

class ChromeImportError : public core::Error {
 public:
  ChromeImportError(ChromeImportErrorKind kind, std::string detail)
      : core::Error(format_chrome_import_error(kind, detail)), kind_(kind), detail_(std::move(detail)) {}

  ChromeImportErrorKind kind() const noexcept { return kind_; }
  // The message without its "invalid …: " prefix.
  const std::string& detail() const noexcept { return detail_; }

 private:
  ChromeImportErrorKind kind_;
  std::string detail_;
};

// Converts the parsed recording. Throws ChromeImportError.
ImportedJourney import_chrome_recording(const ChromeImportOptions& options, const core::Json& recording);

}  // namespace qm::journey
