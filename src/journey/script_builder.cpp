/*
 * Builds the text of an imported journey script. Its helpers escape text for literals and comment
 * lines and read a step's asserted navigation. They append lines and notes to a ScriptBuilder,
 * whose per-label counts make begin_script_step number repeated labels. add_navigation_wait opens
 * its step through begin_script_step.
 */
#include "journey/script_builder.h"

#include <fmt/format.h>

#include "core/unicode.h"
#include "core/url.h"

namespace qm::journey {

std::string quote_js_string(std::string_view text) {
  std::string out;
  core::append_json_string(out, text);
  return out;
}

std::string comment_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029") {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<AssertedNavigation> read_asserted_navigation(const core::Json& step) {
  if (!step.is_object()) return std::nullopt;
  auto events = step.find("assertedEvents");
  if (events == step.end() || !events->is_array()) return std::nullopt;
  for (const core::Json& event : *events) {
    if (!event.is_object()) continue;
    auto type = event.find("type");
    // Events that are not objects, or whose type is not the string "navigation", are skipped.
    if (type == event.end() || !type->is_string() || type->get_ref<const std::string&>() != "navigation") continue;
    AssertedNavigation navigation;
    auto url = event.find("url");
    if (url != event.end() && url->is_string() && !url->get_ref<const std::string&>().empty()) {
      navigation.url = url->get<std::string>();
    }
    if (auto title = event.find("title"); title != event.end() && title->is_string()) {
      std::string_view trimmed = core::trim_white_space(title->get_ref<const std::string&>());
      if (!trimmed.empty()) navigation.title = std::string(trimmed);
    }
    return navigation;
  }
  return std::nullopt;
}

std::string page_step_label(const std::optional<std::string>& title, std::string_view url) {
  if (title) return *title;
  // Host (without port) and path; scheme, query and fragment are left out.
  if (std::optional<core::Url> parsed = core::parse_url_any_scheme(url)) return parsed->host + parsed->path;
  return std::string(url);
}

void begin_script_step(ScriptBuilder& builder, std::string_view label) {
  // operator[] starts an unseen label at 0. Since earlier is the count before this use, the third
  // "Cart" sees 2 and shows "Cart (3)". Counts are kept per raw label, so a given "Cart (2)" is
  // counted apart from derived numbers.
  std::uint32_t& count = builder.label_counts[std::string(label)];
  const std::uint32_t earlier = count++;
  const std::string shown = earlier == 0 ? std::string(label) : fmt::format("{} ({})", label, earlier + 1);
  builder.lines.emplace_back();
  builder.lines.push_back(fmt::format("app.step({});", quote_js_string(shown)));
}

void add_navigation_wait(ScriptBuilder& builder, const std::optional<AssertedNavigation>& navigation) {
  if (!navigation) return;
  // With neither title nor url, "page" does not parse as a URL and becomes the label itself.
  begin_script_step(builder, page_step_label(navigation->title, navigation->url.value_or("page")));
  if (navigation->url) {
    builder.lines.push_back(fmt::format("app.waitFor({{ url: {} }});", quote_js_string(*navigation->url)));
  }
}

void add_import_todo(ScriptBuilder& builder, std::size_t step_number, const core::Json& step, std::string_view reason) {
  builder.lines.push_back("// TODO(import): " + comment_text(core::to_compact_json(core::canonicalize_json(step))));
  builder.notes.push_back(fmt::format("step {}: {}", step_number, reason));
}

}  // namespace qm::journey
