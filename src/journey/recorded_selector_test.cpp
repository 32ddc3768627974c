/*
 * Checks recorded_selector.h against tables of parts and JSON inputs by exact equality, plus the
 * script text that format_element_selector writes for each selector kind. SCOPED_TRACE names the
 * failing case in the table tests.
 */
#include "journey/recorded_selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::journey {
namespace {

using core::Json;

TEST(ElementSelectorTest, ScriptForms) {
  struct Case {
    ElementSelector selector;
    std::string text;
  };
  const std::vector<Case> cases = {
      {RoleSelector{"button", "Sign in"}, R"({ role: "button", name: "Sign in" })"},
      {RoleSelector{std::nullopt, "Sign in"}, R"({ name: "Sign in" })"},
      {RoleSelector{"heading", std::nullopt}, R"({ role: "heading" })"},
      {RoleSelector{}, "{  }"},
      {RoleSelector{"", ""}, R"({ role: "", name: "" })"},
      {TextSelector{"Save"}, R"({ text: "Save" })"},
      {CssSelector{"#app > a[href=\"/x\"]"}, R"({ css: "#app > a[href=\"/x\"]" })"},
      {XPathSelector{"//a\\b"}, R"({ xpath: "//a\\b" })"},
      {PierceSelector{"my-el\nbutton"}, R"({ pierce: "my-el\nbutton" })"},
      {TextSelector{"Gr\u00fc\u00dfe \u2026\x1b\x7f"}, "{ text: \"Gr\u00fc\u00dfe \u2026\\u001b\x7f\" }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_element_selector(c.selector), c.text);
  }
}

TEST(RecordedSelectorTest, ConvertOneRecordedSelector) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    ConvertedSelector converted;
  };
  // The aria cases pin the split rules: the last marker wins, it must close the text, and a
  // closing pair inside the marker leaves no role. Prefixes that do not match exactly fall back to
  // CSS at rank 2.
  const std::vector<Case> cases = {
      {"aria name and role",
       {"aria/Sign in[role=\"button\"]"},
       {RoleSelector{"button", "Sign in"}, 0, "aria/Sign in[role=\"button\"]"}},
      {"aria role only",
       {"aria/[role=\"heading\"]"},
       {RoleSelector{"heading", std::nullopt}, 0, "aria/[role=\"heading\"]"}},
      {"aria name only", {"aria/cart (3)"}, {RoleSelector{std::nullopt, "cart (3)"}, 0, "aria/cart (3)"}},
      {"aria marker not at the end",
       {"aria/Menu[role=\"button\"] x"},
       {RoleSelector{std::nullopt, "Menu[role=\"button\"] x"}, 0, "aria/Menu[role=\"button\"] x"}},
      {"aria with two markers",
       {"aria/A[role=\"x\"]B[role=\"link\"]"},
       {RoleSelector{"link", "A[role=\"x\"]B"}, 0, "aria/A[role=\"x\"]B[role=\"link\"]"}},
      {"aria with an empty role", {"aria/Name[role=\"\"]"}, {RoleSelector{"", "Name"}, 0, "aria/Name[role=\"\"]"}},
      {"aria closing pair inside the marker",
       {"aria/x[role=\"]"},
       {RoleSelector{std::nullopt, "x[role=\"]"}, 0, "aria/x[role=\"]"}},
      {"aria prefix alone", {"aria/"}, {CssSelector{"aria/"}, 5, "aria/"}},
      {"text form", {"text/Add to cart"}, {TextSelector{"Add to cart"}, 1, "text/Add to cart"}},
      {"empty text form", {"text/"}, {TextSelector{""}, 1, "text/"}},
      {"css", {"#app > ul > li"}, {CssSelector{"#app > ul > li"}, 2, "#app > ul > li"}},
      {"prefixes are case-sensitive", {"ARIA/x"}, {CssSelector{"ARIA/x"}, 2, "ARIA/x"}},
      {"xpath without its slash", {"xpath:a"}, {CssSelector{"xpath:a"}, 2, "xpath:a"}},
      {"xpath form", {"xpath///html/body/a"}, {XPathSelector{"//html/body/a"}, 3, "xpath///html/body/a"}},
      {"xpath prefix alone", {"xpath/"}, {XPathSelector{""}, 3, "xpath/"}},
      {"pierce form", {"pierce/#login"}, {PierceSelector{"#login"}, 3, "pierce/#login"}},
      {"chain of pierce parts",
       {"pierce/my-app", "pierce/#login"},
       {PierceSelector{"#login"}, 4, "pierce/my-app >> pierce/#login"}},
      {"chain of css parts", {"my-app", "#login"}, {PierceSelector{"#login"}, 4, "my-app >> #login"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert_recorded_selector(c.parts), c.converted);
  }
}

// Empty arrays, chains of numbers, bare numbers, null items and objects are dropped, and a lone
// string gives a one-part list. A top-level value that is not an array gives nothing.
TEST(RecordedSelectorTest, CollectSkipsWhatIsNoSelector) {
  EXPECT_EQ(collect_recorded_selectors(Json::parse(R"([[], [1, 2], "#a", 3, ["x", null, "y"], {"a": 1}])")),
            (std::vector<std::vector<std::string>>{{"#a"}, {"x", "y"}}));
  EXPECT_TRUE(collect_recorded_selectors(Json("#a")).empty());
  EXPECT_TRUE(collect_recorded_selectors(Json()).empty());
}

// Ranks here run 0, 2, 3, 3, 1, so text comes second and the two rank-3 candidates keep their
// recorded order.
TEST(RecordedSelectorTest, ChooseTheBestRank) {
  std::optional<ChosenSelector> chosen = choose_recorded_selector(Json::parse(R"([
      ["aria/Sign in[role=\"button\"]"], ["#login"], ["xpath///button"], ["pierce/#login"], ["text/Sign in"]])"));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->chosen.selector, ElementSelector(RoleSelector{"button", "Sign in"}));
  EXPECT_EQ(chosen->alternatives,
            (std::vector<std::string>{"text/Sign in", "#login", "xpath///button", "pierce/#login"}));

  // "xpath//a" starts with "xpath/" and has rank 3, ahead of the rank-4 chain and the rank-5 bare
  // "aria/".
  chosen = choose_recorded_selector(Json::parse(R"([["aria/"], ["my-el", "b"], ["xpath//a"]])"));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->chosen.recorded, "xpath//a");
  EXPECT_EQ(chosen->alternatives, (std::vector<std::string>{"my-el >> b", "aria/"}));

  // With equal ranks, the first recorded candidate wins.
  chosen = choose_recorded_selector(Json::parse(R"([["#a"], ["#b"]])"));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->chosen.selector, ElementSelector(CssSelector{"#a"}));
  EXPECT_EQ(chosen->alternatives, std::vector<std::string>{"#b"});

  // Only "#only" survives collection, so there are no alternatives.
  chosen = choose_recorded_selector(Json::parse(R"([[], [1, 2], "#only", 4])"));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->chosen.selector, ElementSelector(CssSelector{"#only"}));
  EXPECT_TRUE(chosen->alternatives.empty());

  // Null, an object and an empty array all give no choice.
  EXPECT_EQ(choose_recorded_selector(Json()), std::nullopt);
  EXPECT_EQ(choose_recorded_selector(Json::parse(R"({"a": "#x"})")), std::nullopt);
  EXPECT_EQ(choose_recorded_selector(Json::array()), std::nullopt);
}

}  // namespace
}  // namespace qm::journey
