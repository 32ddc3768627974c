#pragma once
// The element a journey step acts on, and its script form: the object
// literal that is the first argument of app.click, app.fill and the like.
//
//   Role{"button", "Sign in"}  ->  { role: "button", name: "Sign in" }
//   Role{none, "Sign in"}      ->  { name: "Sign in" }
//   Role{none, none}           ->  {  }
//   Text{"Save"}               ->  { text: "Save" }
//   Css{"#app > a"}            ->  { css: "#app > a" }
//   XPath{"//a"}               ->  { xpath: "//a" }
//   Pierce{"my-el button"}     ->  { pierce: "my-el button" }
//
// Every value is written as a JSON string (core::append_json_string): '"'
// and '\' escaped, \b \f \n \r \t, \u00xx for the other control characters,
// everything else (non-ASCII too) as it is.
#include <optional>
#include <string>
#include <variant>

namespace qm::journey {

// By accessible role and accessible name; either may be absent.
struct RoleSelector {
  std::optional<std::string> role;
  std::optional<std::string> name;
  bool operator==(const RoleSelector&) const = default;
};
// By the element's text.
struct TextSelector {
  std::string text;
  bool operator==(const TextSelector&) const = default;
};
struct CssSelector {
  std::string css;
  bool operator==(const CssSelector&) const = default;
};
struct XPathSelector {
  std::string xpath;
  bool operator==(const XPathSelector&) const = default;
};
// A CSS selector that also searches shadow roots.
struct PierceSelector {
  std::string pierce;
  bool operator==(const PierceSelector&) const = default;
};

using ElementSelector = std::variant<RoleSelector, TextSelector, CssSelector, XPathSelector, PierceSelector>;

std::string format_element_selector(const ElementSelector& selector);

}  // namespace qm::journey
