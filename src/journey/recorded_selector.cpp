/*
 * Turns the recorded selectors of a Chrome Recorder step into ranked element selectors and picks
 * one. choose_recorded_selector drives the path. collect_recorded_selectors filters the JSON into
 * non-empty string lists. convert_recorded_selector maps each list to a selector with a rank and
 * its joined recorded text. A stable sort by rank then puts the chosen candidate first;
 * aria_selector only splits the rest of a single aria part.
 */
#include "journey/recorded_selector.h"

#include <algorithm>
#include <string_view>

namespace qm::journey {
namespace {

constexpr std::string_view kAriaPrefix = "aria/";
constexpr std::string_view kTextPrefix = "text/";
constexpr std::string_view kXPathPrefix = "xpath/";
constexpr std::string_view kPiercePrefix = "pierce/";
constexpr std::string_view kRoleMarker = "[role=\"";
constexpr std::string_view kClosingPair = "\"]";

// The rest of an "aria/" part: NAME[role="ROLE"], either side optional.
RoleSelector aria_selector(std::string_view rest) {
  // rfind takes the last marker, so an earlier marker stays part of the name, as in
  // A[role="x"]B[role="link"].
  std::size_t marker = rest.rfind(kRoleMarker);
  const std::size_t role_begin = marker == std::string_view::npos ? 0 : marker + kRoleMarker.size();
  // ends_with is tested before the subtraction, so size is at least 2 there and cannot wrap. For
  // x[role="] the marker is at 1, role_begin is 8 and size minus 2 is 7, so the closing pair
  // overlaps the marker and the whole rest becomes the name.
  if (marker == std::string_view::npos || !rest.ends_with(kClosingPair) ||
      role_begin > rest.size() - kClosingPair.size()) {
    return RoleSelector{std::nullopt, std::string(rest)};
  }
  RoleSelector selector;
  // For Sign in[role="button"] (22 chars) the marker is at 7 and role_begin is 14, so the length
  // is 22-2-14 = 6, giving "button". A role_begin equal to size-2 gives an empty role.
  selector.role = std::string(rest.substr(role_begin, rest.size() - kClosingPair.size() - role_begin));
  if (marker > 0) selector.name = std::string(rest.substr(0, marker));
  return selector;
}

}  // namespace

std::string join_recorded(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (const std::string& text : texts) {
    // The separator goes in only once out holds text, so {"", "a"} joins to "a".
    if (!out.empty()) out += separator;
    out += text;
  }
  return out;
}

std::vector<std::vector<std::string>> collect_recorded_selectors(const core::Json& selectors) {
  std::vector<std::vector<std::string>> lists;
  if (!selectors.is_array()) return lists;
  for (const core::Json& element : selectors) {
    if (element.is_string()) {
      lists.push_back({element.get<std::string>()});
    } else if (element.is_array()) {
      std::vector<std::string> parts;
      for (const core::Json& part : element) {
        if (part.is_string()) parts.push_back(part.get<std::string>());
      }
      if (!parts.empty()) lists.push_back(std::move(parts));
    }
  }
  return lists;
}

ConvertedSelector convert_recorded_selector(const std::vector<std::string>& parts) {
  ConvertedSelector out{CssSelector{}, 2, join_recorded(parts, " >> ")};
  // A chain of two or more parts takes this branch before any prefix is looked at.
  if (parts.size() >= 2) {
    std::string_view last = parts.back();
    if (last.starts_with(kPiercePrefix)) last.remove_prefix(kPiercePrefix.size());
    out.selector = PierceSelector{std::string(last)};
    out.rank = 4;
    return out;
  }
  std::string_view part = parts.front();
  if (part.starts_with(kAriaPrefix)) {
    std::string_view rest = part.substr(kAriaPrefix.size());
    if (rest.empty()) {
      out.selector = CssSelector{std::string(part)};
      out.rank = 5;
    } else {
      out.selector = aria_selector(rest);
      out.rank = 0;
    }
  } else if (part.starts_with(kTextPrefix)) {
    out.selector = TextSelector{std::string(part.substr(kTextPrefix.size()))};
    out.rank = 1;
  } else if (part.starts_with(kXPathPrefix)) {
    out.selector = XPathSelector{std::string(part.substr(kXPathPrefix.size()))};
    out.rank = 3;
  } else if (part.starts_with(kPiercePrefix)) {
    out.selector = PierceSelector{std::string(part.substr(kPiercePrefix.size()))};
    out.rank = 3;
  } else {
    out.selector = CssSelector{std::string(part)};
  }
  return out;
}

std::optional<ChosenSelector> choose_recorded_selector(const core::Json& selectors) {
  std::vector<ConvertedSelector> candidates;
  for (const std::vector<std::string>& parts : collect_recorded_selectors(selectors)) {
    candidates.push_back(convert_recorded_selector(parts));
  }
  if (candidates.empty()) return std::nullopt;
  // Equal ranks keep their recorded order, so of two CSS candidates the first recorded wins.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const ConvertedSelector& a, const ConvertedSelector& b) { return a.rank < b.rank; });
  ChosenSelector result{std::move(candidates.front()), {}};
  for (std::size_t i = 1; i < candidates.size(); ++i) result.alternatives.push_back(std::move(candidates[i].recorded));
  return result;
}

}  // namespace qm::journey
