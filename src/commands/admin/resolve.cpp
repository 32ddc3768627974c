/*
 * Turns a command's object argument into a ResolvedId. Text in one of the UUID forms is kept as
 * typed and costs no request; anything else is matched against a collection listing fetched
 * through the API. The anonymous-namespace helpers read a list reply defensively, treating an
 * absent or non-array `items` as empty, and take the first matching item's string id.
 * resolve_member differs from the others: it collects every user that matches ignoring ASCII case,
 * and fails with a usage error when more than one does. Ids read from a reply are flagged, so that
 * path_segment encodes them instead of passing them through.
 */
#include "commands/admin/resolve.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/output/view_support.h"
#include "core/error.h"
#include "core/text.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;

namespace {

// Returns true for an empty string as well. is_uuid_text calls it only once the length is exactly
// 32, so the empty case never arrives from there.
bool all_hex(std::string_view text) {
  for (char c : text) {
    if (!core::is_ascii_hex_digit(c)) return false;
  }
  return true;
}

bool is_hyphenated_uuid(std::string_view text) {
  // The length test comes first so that every fixed offset below stays in range. A string with a
  // hyphen one place off then fails at the first offset that expects the other kind of character.
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? text[i] != '-' : !core::is_ascii_hex_digit(text[i])) return false;
  }
  return true;
}

// The `items` of a list reply; anything else counts as an empty list.
const Json& items_of(const Json& reply) {
  // A static empty array lets the function return a reference in every case without dangling.
  // Callers only iterate over the result.
  static const Json kEmpty = Json::array();
  // The tests show that a reply which is not an object, such as a bare array, also comes out here
  // as the empty list.
  const Json* items = find_member(reply, "items");
  return items && items->is_array() ? *items : kEmpty;
}

// The first item whose member `key` is a string equal to `argument` byte for
// byte decides: its string id, or nothing when it has none.
std::optional<std::string> first_match_id(const Json& reply, std::string_view key, std::string_view argument) {
  // Items are scanned in reply order and the loop stops at the first key match. For
  // [{name:edge},{name:edge,id:x}] the result is nothing, because the later item with an id is
  // never consulted.
  for (const Json& item : items_of(reply)) {
    const Json* value = find_member(item, key);
    if (!value || !value->is_string() || value->get_ref<const std::string&>() != argument) continue;
    const Json* id = find_member(item, "id");
    if (id && id->is_string()) return id->get<std::string>();
    return std::nullopt;
  }
  return std::nullopt;
}

// Marking the id as read from a reply makes path_segment encode it.
ResolvedId from_reply(std::string id) { return ResolvedId{std::move(id), true}; }

}  // namespace

// A typed id has passed is_uuid_text, so it holds only hex digits, hyphens, and at most braces or
// the urn:uuid: prefix, and it goes into the path unchanged. A reply id can hold anything; for
// example "a/b" becomes "a%2Fb".
std::string ResolvedId::path_segment() const { return from_reply ? api::reply_path_segment(id) : id; }

bool is_uuid_text(std::string_view text) {
  // The length picks the form: 32 is bare digits, 36 is hyphenated, 38 is 36 plus two braces, and
  // 45 is the nine characters of "urn:uuid:" plus 36.
  switch (text.size()) {
    case 32: return all_hex(text);
    case 36: return is_hyphenated_uuid(text);
    // Both brace characters are checked, so "{...)" fails. substr(1, 36) strips the braces before
    // the hyphenated check.
    case 38: return text.front() == '{' && text.back() == '}' && is_hyphenated_uuid(text.substr(1, 36));
    case 45:
      return core::equals_ignoring_ascii_case(text.substr(0, 9), "urn:uuid:") && is_hyphenated_uuid(text.substr(9));
    default: return false;
  }
}

bool user_matches_name(const Json& user, std::string_view argument) {
  // The three members are tried in turn and the first hit returns. A user that matches in several
  // members still counts once, and non-string members never match.
  for (const char* key : {"subject", "email", "display_name"}) {
    const Json* value = find_member(user, key);
    if (value && value->is_string() &&
        core::equals_ignoring_ascii_case(value->get_ref<const std::string&>(), argument)) {
      return true;
    }
  }
  return false;
}

ResolvedId resolve_by_name(CommandContext& ctx, std::string_view collection, std::string_view key,
                           std::string_view argument) {
  // A UUID-shaped argument returns before any request, so a name that looks like a UUID is never
  // looked up by name.
  if (is_uuid_text(argument)) return ResolvedId{std::string(argument), false};
  // The bare path, one page: the collections looked up by name are small.
  const Json reply = api::get_json(ctx.api(), collection);
  // The comparison is exact, so "Edge" does not match "edge". No match and a match without a
  // string id fall through to the same error.
  if (std::optional<std::string> id = first_match_id(reply, key, argument)) return from_reply(std::move(*id));
  throw core::Error(fmt::format("no {} in {}", core::quoted_form(argument), collection));
}

ResolvedId resolve_team(CommandContext& ctx, std::string_view argument) {
  if (is_uuid_text(argument)) return ResolvedId{std::string(argument), false};
  // Unlike resolve_by_name, this reads every page, so a team on a later page is still found. The
  // first matching slug across all pages wins.
  const Json teams = api::get_all_pages(ctx.api(), "/api/v1/teams");
  if (std::optional<std::string> id = first_match_id(teams, "slug", argument)) return from_reply(std::move(*id));
  throw core::Error(fmt::format("no team {}", core::quoted_form(argument)));
}

ResolvedId resolve_tenant(CommandContext& ctx, std::string_view argument) {
  if (is_uuid_text(argument)) return ResolvedId{std::string(argument), false};
  // The server's search only narrows the list; the slug decides.
  const std::string path = api::with_query("/api/v1/platform/tenants", {{"q", std::string(argument)}});
  const Json tenants = api::get_all_pages(ctx.api(), path);
  // An exact slug beats the search order: with "acme co x" listed before "acme co", the second
  // item is the one chosen.
  if (std::optional<std::string> id = first_match_id(tenants, "slug", argument)) return from_reply(std::move(*id));
  throw core::Error(fmt::format("no tenant {}", core::quoted_form(argument)));
}

ResolvedId resolve_member(CommandContext& ctx, std::string_view argument) {
  if (is_uuid_text(argument)) return ResolvedId{std::string(argument), false};
  const std::string path = api::with_query("/api/v1/users", {{"q", std::string(argument)}});
  const Json users = api::get_all_pages(ctx.api(), path);
  // These point into `users`, which lives until the function returns.
  std::vector<const Json*> kept;
  for (const Json& user : items_of(users)) {
    if (user_matches_name(user, argument)) kept.push_back(&user);
  }
  // Two distinct matching users are ambiguous, which is a usage error. This is checked before the
  // id, so ambiguity is reported even when one of the matches lacks an id.
  if (kept.size() > 1) {
    throw core::UsageError(fmt::format("{} matches several members; give the id", core::quoted_form(argument)));
  }
  // Zero matches and a single match without a string id end in the same "no member" error.
  const Json* id = kept.empty() ? nullptr : find_member(*kept.front(), "id");
  if (!id || !id->is_string()) throw core::Error(fmt::format("no member {}", core::quoted_form(argument)));
  return from_reply(id->get<std::string>());
}

}  // namespace qm::commands
