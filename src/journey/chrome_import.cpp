/*
 * Turns a parsed Chrome Recorder recording into the canonical TOML of a Journey spec. It checks
 * the name, finds the steps array, and lets convert_recorded_steps fill a ConvertedSteps with
 * script lines, notes, hosts, a start URL and an optional viewport; it then appends a closing
 * waitFor and the closing notes. journey_document wraps the script and these fields into an
 * apiVersion, kind, metadata and spec document. That document is rendered to TOML and passed
 * through canonicalize_spec_file, and only the canonical text is returned. The script check runs
 * last, so its findings follow every other warning.
 */
#include "journey/chrome_import.h"

#include <fmt/format.h>

#include "core/text.h"
#include "core/unicode.h"
#include "journey/chrome_steps.h"
#include "journey/script_check.h"
#include "spec/canonical.h"
#include "spec/kinds.h"
#include "spec/loader.h"

namespace qm::journey {
namespace {

constexpr std::string_view kDefaultInterval = "5m";
constexpr std::string_view kTimeout = "30s";

core::Json default_selector() { return core::Json{{"matchLabels", core::Json{{"role", "synthetic-runner"}}}}; }

// Requires steps.start_url to be set; import_chrome_recording throws before calling this when it
// is not.
core::Json journey_document(const ChromeImportOptions& options, const std::string& title, const ConvertedSteps& steps,
                            const std::string& script, const core::Json& selector) {
  core::Json metadata{{"name", options.name}, {"owner", options.owner}};
  if (!title.empty()) metadata["description"] = "Imported from Chrome Recorder: " + title;

  // allowHosts starts as an empty array, so the key is present even when no host was recorded.
  core::Json browser{{"startUrl", *steps.start_url}, {"allowHosts", core::Json::array()}};
  for (const std::string& host : steps.hosts) browser["allowHosts"].push_back(host);
  if (steps.viewport) {
    browser["viewport"] = core::Json{{"width", steps.viewport->width}, {"height", steps.viewport->height}};
  }

  core::Json spec{{"interval", options.interval.value_or(std::string(kDefaultInterval))},
                  {"timeout", kTimeout},
                  {"selector", selector},
                  {"browser", std::move(browser)},
                  {"script", script}};
  return core::Json{
      {"apiVersion", "v1alpha1"}, {"kind", "Journey"}, {"metadata", std::move(metadata)}, {"spec", std::move(spec)}};
}

}  // namespace

// For example, Recording with "no steps" gives "invalid recording: no steps".
std::string format_chrome_import_error(ChromeImportErrorKind kind, std::string_view message) {
  return fmt::format("{}: {}", kind == ChromeImportErrorKind::Recording ? "invalid recording" : "invalid journey",
                     message);
}

ImportedJourney import_chrome_recording(const ChromeImportOptions& options, const core::Json& recording) {
  // The name is checked first, so a bad name is reported even when the recording is bad too.
  if (!spec::is_valid_object_name(spec::SpecKind::Journey, options.name)) {
    throw ChromeImportError(ChromeImportErrorKind::Journey, "invalid journey name " + core::quoted_form(options.name));
  }
  // steps stays null when the recording is not an object or its steps is not an array; both cases
  // give "no steps".
  const core::Json* steps = nullptr;
  if (recording.is_object()) {
    if (auto it = recording.find("steps"); it != recording.end() && it->is_array()) steps = &*it;
  }
  if (steps == nullptr) throw ChromeImportError(ChromeImportErrorKind::Recording, "no steps");

  std::string title;
  if (auto it = recording.find("title"); it != recording.end() && it->is_string()) title = it->get<std::string>();

  ConvertedSteps converted;
  ScriptBuilder& builder = converted.builder;
  // Pushed before conversion so that this header is the script's first line.
  builder.lines.push_back("// Imported from Chrome Recorder: " + comment_text(quote_js_string(title)));
  convert_recorded_steps(*steps, converted);
  // start_url is only set once a navigate step has been converted.
  if (!converted.start_url) {
    throw ChromeImportError(ChromeImportErrorKind::Recording, "the recording has no navigate step");
  }

  // These lines follow every converted step, so the waitFor applies to the last page.
  builder.lines.push_back(
      "// TODO(import): recordings contain no assertions; name the main heading and assert what this journey proves");
  builder.lines.push_back("app.waitFor({ role: \"heading\" });");
  builder.notes.push_back(
      "the recording has no assertions: a waitFor on the last page's main heading was added; name it and add "
      "assertions");
  // The hosts are joined with ", ": hosts a.com and b.org give "(a.com, b.org)".
  builder.notes.push_back(fmt::format(
      "allowHosts lists the recorded pages' hosts ({}): add the hosts their scripts, styles and APIs load from; a "
      "run lists the requests it blocked in its output",
      core::join(std::vector<std::string>(converted.hosts.begin(), converted.hosts.end()), ", ")));
  const std::string script = core::join(builder.lines, "\n") + "\n";

  core::Json selector;
  if (options.selector) {
    selector = *options.selector;
  } else {
    selector = default_selector();
    // Pushed after the hosts note, which is the order the corpus test expects.
    builder.notes.push_back(
        "selector defaults to matchLabels role=synthetic-runner: adjust it to the runners that should run this "
        "journey");
  }

  const core::Json document = journey_document(options, title, converted, script, selector);
  const std::string toml = spec::render_canonical_toml(document, spec::SpecKind::Journey, {});

  ImportedJourney imported;
  imported.path = fmt::format("journeys/{}.toml", options.name);
  // Validation failures, an invalid interval for example, come back as diagnostics; their messages
  // are joined with "; " into a single Journey error.
  spec::SpecResult<std::string> canonical = spec::canonicalize_spec_file(imported.path, toml);
  if (!canonical.ok()) {
    std::vector<std::string> messages;
    for (const core::Diagnostic& diagnostic : canonical.diagnostics()) messages.push_back(diagnostic.message);
    throw ChromeImportError(ChromeImportErrorKind::Journey, core::join(messages, "; "));
  }
  imported.text = std::move(canonical.value());

  // Runs only after canonicalization succeeds, so an invalid spec throws before any script finding
  // is collected.
  for (const std::string& finding : check_journey_script(script)) {
    builder.notes.push_back("script check: " + finding);
  }
  // The builder's notes and values are moved out; converted is not read after this.
  imported.warnings = std::move(builder.notes);
  imported.typed_values = std::move(builder.typed_values);
  imported.dropped_passwords = builder.dropped_passwords;
  return imported;
}

}  // namespace qm::journey
