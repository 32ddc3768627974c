#include "journey/chrome_steps.h"

#include <fmt/format.h>

#include "core/text.h"
#include "core/unicode.h"
#include "core/url.h"
#include "journey/recorded_selector.h"

namespace qm::journey {
namespace {

// What a recorded step is reduced to here: every key looked up by name, a
// value of another JSON type counting as missing.
const core::Json* member(const core::Json& step, std::string_view key) {
  if (!step.is_object()) return nullptr;
  auto it = step.find(key);
  return it == step.end() ? nullptr : &*it;
}

std::optional<std::string_view> string_member(const core::Json& step, std::string_view key) {
  const core::Json* value = member(step, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  // The view points into the step's own string and is valid only while the step lives.
  return std::string_view(value->get_ref<const std::string&>());
}

// A positive integer written without fraction or exponent (the JSON reader
// keeps such numbers unsigned).
std::optional<std::uint64_t> size_member(const core::Json& step, std::string_view key) {
  const core::Json* value = member(step, key);
  // 10.5, 1e3 and -1 are not unsigned integers to the reader, so they count as missing.
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  std::uint64_t size = value->get<std::uint64_t>();
  if (size == 0) return std::nullopt;
  return size;
}

bool names_password_field(const core::Json& step) {
  const core::Json* selectors = member(step, "selectors");
  if (selectors == nullptr) return false;
  // Looks in the whole selectors value whatever its shape, including a plain string or any
  // alternative. The match is on substrings, so "#pwd" and "user-password" both match.
  const std::string text = core::to_lower_case(core::to_compact_json(*selectors));
  for (std::string_view word : kPasswordFieldWords) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

// Keeps references to the steps and to the output; b_ is the builder inside out_, so both must
// outlive the walk.
class StepWalk {
 public:
  StepWalk(const core::Json& steps, ConvertedSteps& out) : steps_(steps), out_(out), b_(out.builder) {}

  void run() {
    // i advances by what convert returns: one step, or two when a keyDown and keyUp pair into a
    // press.
    for (std::size_t i = 0; i < steps_.size();) i = convert(i);
  }

 private:
  void add_host(std::string_view url) {
    if (std::optional<core::Url> parsed = core::parse_url_any_scheme(url); parsed && !parsed->host.empty()) {
      out_.hosts.insert(parsed->host);
    }
  }

  // A TODO line for the step. A change step whose selectors name a password
  // field keeps its recorded value out of the script.
  void todo(std::size_t number, const core::Json& step, std::string_view reason) {
    // Covers any change step with a value, even one that is not converted. The redacted copy
    // leaves the recorded step unchanged, and the step still counts as a dropped password.
    if (string_member(step, "type") == "change" && member(step, "value") != nullptr && names_password_field(step)) {
      core::Json redacted = step;
      redacted["value"] = "<redacted>";
      ++b_.dropped_passwords;
      add_import_todo(b_, number, redacted, reason);
      return;
    }
    add_import_todo(b_, number, step, reason);
  }

  // Converts the step at `i`; gives the index of the next step to look at.
  std::size_t convert(std::size_t i) {
    const core::Json& step = steps_[i];
    const std::size_t number = i + 1;
    const std::optional<AssertedNavigation> navigation = read_asserted_navigation(step);
    if (auto url = string_member(step, "url")) add_host(*url);
    if (navigation && navigation->url) add_host(*navigation->url);

    const std::string type(string_member(step, "type").value_or(""));
    // navigate and setViewport are exempt, so a setViewport with a frame still sets the viewport.
    if (type != "navigate" && type != "setViewport" && in_other_frame_or_target(step)) {
      todo(number, step, "runs in another frame or target");
      return i + 1;
    }
    if (type == "navigate") {
      navigate(number, step, navigation);
    } else if (type == "click" || type == "doubleClick" || type == "change" || type == "waitForElement") {
      selector_step(number, step, type, navigation);
    } else if (type == "keyDown") {
      // key_press returns its own next index, which skips the matched keyUp.
      return key_press(i, navigation);
    } else if (type == "setViewport") {
      viewport(number, step);
    } else {
      // A missing or non-string type reads as "", which is reported as "this step".
      todo(number, step, fmt::format("{} is not converted", type.empty() ? "this step" : type));
    }
    return i + 1;
  }

  static bool in_other_frame_or_target(const core::Json& step) {
    if (auto target = string_member(step, "target"); target && *target != "main") return true;
    const core::Json* frame = member(step, "frame");
    return frame != nullptr && frame->is_array() && !frame->empty();
  }

  void navigate(std::size_t number, const core::Json& step, const std::optional<AssertedNavigation>& navigation) {
    std::optional<std::string_view> url = string_member(step, "url");
    if (!url) {
      todo(number, step, "navigate without url");
      return;
    }
    // The label uses the asserted navigation's title when there is one, and otherwise the URL.
    std::optional<std::string> title = navigation ? navigation->title : std::nullopt;
    begin_script_step(b_, page_step_label(title, *url));
    // Only the first navigate that has a url sets start_url. A later navigate, even to the same
    // URL, gets an app.navigate line.
    if (!out_.start_url) {
      out_.start_url = std::string(*url);  // the browser opens there: no navigate line
    } else {
      b_.lines.push_back(fmt::format("app.navigate({});", quote_js_string(*url)));
    }
  }

  void selector_step(std::size_t number, const core::Json& step, const std::string& type,
                     const std::optional<AssertedNavigation>& navigation) {
    const core::Json* selectors = member(step, "selectors");
    // A missing selectors key is passed on as a null Json.
    std::optional<ChosenSelector> chosen = choose_recorded_selector(selectors ? *selectors : core::Json());
    if (!chosen) {
      todo(number, step, "no selector");
      return;
    }
    const std::string s = format_element_selector(chosen->chosen.selector);
    if (!chosen->alternatives.empty()) {
      // Alternatives are written through comment_text, so recorded newlines cannot end the comment
      // line.
      b_.lines.push_back("// alternatives: " + comment_text(join_recorded(chosen->alternatives, " | ")));
    }
    // Ranks of 3 and above are noted as the XPath-or-pierce case.
    if (chosen->chosen.rank >= 3) {
      b_.notes.push_back(
          fmt::format("step {}: only an XPath or pierce selector ({}); prefer a role and name", number, s));
    }
    // The flag sits on the builder, so only the first selector step before any navigate is noted.
    if (!out_.start_url && !b_.warned_before_navigation) {
      b_.warned_before_navigation = true;
      b_.notes.push_back(fmt::format("step {}: input before the first navigation", number));
    }
    if (type == "click") {
      b_.lines.push_back(fmt::format("app.click({});", s));
    } else if (type == "doubleClick") {
      b_.lines.push_back(fmt::format("app.click({}, {{ count: 2 }});", s));
    } else if (type == "change") {
      fill(number, step, s);
    } else {
      wait_for_element(number, step, s);
    }
    // The navigation wait goes after the action line, so the script waits for the page the action
    // led to.
    add_navigation_wait(b_, navigation);
  }

  void fill(std::size_t number, const core::Json& step, const std::string& s) {
    const std::string_view value = string_member(step, "value").value_or("");
    // The secret fill does not depend on a recorded value, so a change without a value on a
    // password field still fills app.secret("password").
    if (names_password_field(step)) {
      ++b_.dropped_passwords;
      b_.lines.push_back(
          "// TODO(import): the recorded password was dropped; name its Secret in spec.secrets: password = { "
          "secretRef = \"\u2026\" }");
      b_.lines.push_back(fmt::format("app.fill({}, app.secret(\"password\"));", s));
      b_.notes.push_back(
          fmt::format("step {}: password value dropped; the script fills app.secret(\"password\")", number));
      return;
    }
    b_.lines.push_back(fmt::format("app.fill({}, {});", s, quote_js_string(value)));
    // The line number is the builder's size after the push. The header is element 0, so the number
    // is the fill's 1-based line in the script. The length is in characters: "tea é" gives 5.
    b_.typed_values.push_back({static_cast<std::uint32_t>(b_.lines.size()), s, core::char_count(value)});
  }

  void wait_for_element(std::size_t number, const core::Json& step, const std::string& s) {
    std::vector<std::string> conditions;
    // A key counts whatever its value is, and keys are reported in kWaitConditionKeys order, not
    // in recorded order.
    for (std::string_view key : kWaitConditionKeys) {
      if (member(step, key) != nullptr) conditions.emplace_back(key);
    }
    const core::Json* visible = member(step, "visible");
    // Only an explicit boolean false waits for hidden; true, a missing key or a non-boolean value
    // waits plainly.
    if (visible != nullptr && visible->is_boolean() && !visible->get<bool>()) {
      b_.lines.push_back(fmt::format("app.waitFor({}, {{ state: \"hidden\" }});", s));
    } else {
      b_.lines.push_back(fmt::format("app.waitFor({});", s));
    }
    if (!conditions.empty()) {
      const std::string names = core::join(conditions, ", ");
      b_.lines.push_back("// TODO(import): conditions not converted: " + names);
      b_.notes.push_back(fmt::format("step {}: waitForElement conditions not converted ({})", number, names));
    }
  }

  // A keyDown and the keyUp of the same key right after it are one press.
  std::size_t key_press(std::size_t i, const std::optional<AssertedNavigation>& navigation) {
    const core::Json& step = steps_[i];
    const std::string_view key = string_member(step, "key").value_or("");
    // An empty key never pairs, even with a keyUp of "".
    if (!key.empty() && i + 1 < steps_.size()) {
      const core::Json& next = steps_[i + 1];
      if (string_member(next, "type") == "keyUp" && string_member(next, "key") == key) {
        b_.lines.push_back(fmt::format("app.press({});", quote_js_string(key)));
        // The keyDown's asserted navigation wins; otherwise the keyUp's is used. Its host is added
        // here because convert never visits the keyUp.
        std::optional<AssertedNavigation> wait = navigation ? navigation : read_asserted_navigation(next);
        if (wait && wait->url) add_host(*wait->url);
        add_navigation_wait(b_, wait);
        return i + 2;
      }
    }
    // The step number is i + 1, as in convert.
    todo(i + 1, step, "keyDown without a matching keyUp");
    return i + 1;
  }

  void viewport(std::size_t number, const core::Json& step) {
    std::optional<std::uint64_t> width = size_member(step, "width");
    std::optional<std::uint64_t> height = size_member(step, "height");
    if (!width || !height) {
      todo(number, step, "viewport without size");
      return;
    }
    // A later valid setViewport replaces an earlier one.
    out_.viewport = RecordedViewport{*width, *height};
  }

  const core::Json& steps_;
  ConvertedSteps& out_;
  ScriptBuilder& b_;
};

}  // namespace

// The walk runs to completion on a temporary object; all results are left in out.
void convert_recorded_steps(const core::Json& steps, ConvertedSteps& out) { StepWalk(steps, out).run(); }

}  // namespace qm::journey
