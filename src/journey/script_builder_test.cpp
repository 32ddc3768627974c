#include "journey/script_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::journey {
namespace {

using core::Json;
using Lines = std::vector<std::string>;

TEST(ScriptBuilderTest, QuoteJsString) {
  EXPECT_EQ(quote_js_string("a\"b\\c\nd\x1b"
                            "e"),
            "\"a\\\"b\\\\c\\nd\\u001be\"");
  // DEL, é and U+2028 stay raw in a literal; only characters below U+0020 are escaped.
  EXPECT_EQ(quote_js_string("\b\f\r\t\x01/\x7f\u00e9\u2028"), "\"\\b\\f\\r\\t\\u0001/\x7f\u00e9\u2028\"");
  EXPECT_EQ(quote_js_string(""), "\"\"");
}

TEST(ScriptBuilderTest, CommentTextEscapesLineEnds) {
  EXPECT_EQ(comment_text("a\nb\rc\u2028d\u2029e"), "a\\nb\\rc\\u2028d\\u2029e");
  // U+2027 and U+202A share the leading bytes of the two separators and must stay unchanged.
  EXPECT_EQ(comment_text("\u2027\u202a \u00e9 plain"), "\u2027\u202a \u00e9 plain");
}

TEST(ScriptBuilderTest, RepeatedLabelsAreNumberedPerRawLabel) {
  ScriptBuilder b;
  begin_script_step(b, "Cart");
  begin_script_step(b, "Cart");
  // The raw "Cart (2)" has its own count, so it shows unnumbered, matching the second "Cart"; the
  // last call is the third use of "Cart".
  begin_script_step(b, "Cart (2)");
  begin_script_step(b, "Cart");
  EXPECT_EQ(b.lines, (Lines{"", "app.step(\"Cart\");", "", "app.step(\"Cart (2)\");", "", "app.step(\"Cart (2)\");", "",
                            "app.step(\"Cart (3)\");"}));
}

TEST(ScriptBuilderTest, ReadAssertedNavigation) {
  struct Case {
    const char* name;
    const char* step;
    std::optional<AssertedNavigation> navigation;
  };
  // A navigation with an empty url and a blank title is still returned, as an empty
  // AssertedNavigation. The url is kept untrimmed, and a non-string title is ignored.
  const std::vector<Case> cases = {
      {"no events", R"({"type": "click"})", std::nullopt},
      {"events not an array", R"({"assertedEvents": {"type": "navigation"}})", std::nullopt},
      {"no navigation event", R"({"assertedEvents": [{"type": "other", "url": "u"}, 3, {"url": "v"}]})", std::nullopt},
      {"first navigation decides",
       R"({"assertedEvents": [{"type": "x"}, {"type": "navigation", "url": "https://a/", "title": "  A  "},
                              {"type": "navigation", "url": "https://b/"}]})",
       AssertedNavigation{"https://a/", "A"}},
      {"empty url and blank title", R"({"assertedEvents": [{"type": "navigation", "url": "", "title": " \u00a0\t "}]})",
       AssertedNavigation{}},
      {"url kept as recorded", R"({"assertedEvents": [{"type": "navigation", "url": " x ", "title": 5}]})",
       AssertedNavigation{" x ", std::nullopt}},
      {"step that is no object", R"([1])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_asserted_navigation(Json::parse(c.step)), c.navigation);
  }
}

TEST(ScriptBuilderTest, PageStepLabel) {
  struct Case {
    std::optional<std::string> title;
    const char* url;
    const char* label;
  };
  // Without a title, the label is the lower-cased host without port plus the path. A host-only URL
  // gets "/", and text that does not parse stays as given.
  const std::vector<Case> cases = {
      {"Coffee cart", "https://coffee.example/", "Coffee cart"},
      {std::nullopt, "https://Shop.Example:8443/a/b?q=1#top", "shop.example/a/b"},
      {std::nullopt, "https://shop.example", "shop.example/"},
      {std::nullopt, "about:blank", "blank"},
      {std::nullopt, "/relative/path", "/relative/path"},
      {std::nullopt, "page", "page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(page_step_label(c.title, c.url), c.label);
  }
}

TEST(ScriptBuilderTest, NavigationWaits) {
  ScriptBuilder b;
  add_navigation_wait(b, std::nullopt);
  EXPECT_TRUE(b.lines.empty());
  // An empty navigation still opens a "page" step but writes no waitFor, and a title alone labels
  // its step.
  add_navigation_wait(b, AssertedNavigation{});
  add_navigation_wait(b, AssertedNavigation{std::nullopt, "Home"});
  add_navigation_wait(b, AssertedNavigation{"https://shop.example/cart", std::nullopt});
  EXPECT_EQ(b.lines,
            (Lines{"", "app.step(\"page\");", "", "app.step(\"Home\");", "", "app.step(\"shop.example/cart\");",
                   "app.waitFor({ url: \"https://shop.example/cart\" });"}));
}

TEST(ScriptBuilderTest, ImportTodoHoldsTheStepAsCanonicalJson) {
  ScriptBuilder b;
  // Members come out compact and in byte order, and a non-object step is written as its JSON. A
  // line separator ends up as a six-character escape, so the comment stays one line.
  add_import_todo(b, 4, Json::parse(R"({"type": "scroll", "selectors": [["#a"]], "y": 1.5})"),
                  "scroll is not converted");
  add_import_todo(b, 5, Json(7), "this step is not converted");
  add_import_todo(b, 6, Json("line\u2028two"), "odd");
  EXPECT_EQ(b.lines, (Lines{R"(// TODO(import): {"selectors":[["#a"]],"type":"scroll","y":1.5})", "// TODO(import): 7",
                            "// TODO(import): \"line\\u2028two\""}));
  EXPECT_EQ(b.notes, (Lines{"step 4: scroll is not converted", "step 5: this step is not converted", "step 6: odd"}));
}

}  // namespace
}  // namespace qm::journey
