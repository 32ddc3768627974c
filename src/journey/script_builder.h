#pragma once
// The journey script that the Chrome Recorder import (chrome_import.h)
// writes line by line, with the notes for the user that come with it, and
// the small operations that shape its text.
//
//   begin_script_step(b, "Coffee cart")      ""  and  app.step("Coffee cart");
//   begin_script_step(b, "Coffee cart")      ""  and  app.step("Coffee cart (2)");
//   add_navigation_wait(b, {url "https://x.example/a", no title})
//                                            ""  and  app.step("x.example/a");
//                                            app.waitFor({ url: "https://x.example/a" });
//   add_import_todo(b, 4, {"type":"scroll","selectors":[]}, "scroll is not converted")
//                                            // TODO(import): {"selectors":[],"type":"scroll"}
//                                            note "step 4: scroll is not converted"
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.h"

namespace qm::journey {

// A literal value that the script types into a field.
struct TypedValue {
  std::uint32_t line = 0;  // 1-based line of the script that fills it
  std::string selector;    // script form of the field's element selector
  std::size_t length = 0;  // characters (Unicode scalar values) of the value

  bool operator==(const TypedValue&) const = default;
};

struct ScriptBuilder {
  std::vector<std::string> lines;  // without line ends
  std::vector<std::string> notes;  // warnings for the user, in order
  std::vector<TypedValue> typed_values;
  std::unordered_map<std::string, std::uint32_t> label_counts;  // opened steps per raw label
  std::uint32_t dropped_passwords = 0;
  bool warned_before_navigation = false;
};

// The navigation that a recorded step announced in its assertedEvents.
struct AssertedNavigation {
  std::optional<std::string> url;    // a non-empty string, as recorded
  std::optional<std::string> title;  // trimmed of white space, non-empty

  bool operator==(const AssertedNavigation&) const = default;
};

// A JSON string literal: '"' and '\' escaped, \b \f \n \r \t, \u00xx (lower
// case) for the other characters below U+0020, all else as it is.
std::string quote_js_string(std::string_view text);

// Text made safe for a "//" comment line of the script: the characters that
// JavaScript takes for line ends (line feed, carriage return, U+2028 and
// U+2029) are written as the escapes \n, \r, \u2028 and \u2029, so that
// recorded text can never end the comment and become code. JSON text keeps
// its meaning.
std::string comment_text(std::string_view text);

// The first element of the step's `assertedEvents` array whose `type` is
// "navigation"; nothing without one. Present even when it has neither a
// usable url nor a title.
std::optional<AssertedNavigation> read_asserted_navigation(const core::Json& step);

// A present title; else, when the URL parses as an absolute URL, its host
// (without port) followed by its path; else the URL text itself.
std::string page_step_label(const std::optional<std::string>& title, std::string_view url);

// An empty line and app.step with the label, or with "{label} ({n})" for the
// n-th use of the same label.
void begin_script_step(ScriptBuilder& builder, std::string_view label);

// For a navigation: a step labelled by page_step_label of its title and url
// ("page" without url), then app.waitFor({ url: … }) when it has a url.
void add_navigation_wait(ScriptBuilder& builder, const std::optional<AssertedNavigation>& navigation);

// A "// TODO(import): " line holding the step as compact JSON with its
// object members in byte order (through comment_text), and the note
// "step {n}: {reason}".
void add_import_todo(ScriptBuilder& builder, std::size_t step_number, const core::Json& step, std::string_view reason);

}  // namespace qm::journey
