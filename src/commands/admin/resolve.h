#pragma once
// Object arguments of the administration commands: an id, or a name that a
// person remembers (a team's or tenant's slug; a user's subject, e-mail
// address or display name; a service account's, enrollment token's or
// trust anchor's name; a network zone's CIDR), turned into the object's id
// before the command's own request.
//
// An argument in the textual form of a UUID (`is_uuid_text`) is the id and
// costs no request. Any other argument is looked up in the collection:
//
//   resolve_by_name  one GET of the bare collection path (its first page),
//                    the key compared byte for byte, first match
//   resolve_team     every page of /api/v1/teams, `slug`, first match
//   resolve_tenant   every page of /api/v1/platform/tenants?q=ARG, `slug`,
//                    first match
//   resolve_member   every page of /api/v1/users?q=ARG, `subject`, `email`
//                    or `display_name` ignoring ASCII case; exactly one user
//
// Failures (the argument in its quoted form, core::quoted_form):
//   "no \"x\" in /api/v1/trust-anchors"                  (exit status 1)
//   "no team \"ops\""  "no tenant \"acme\""  "no member \"ana\""  (1)
//   UsageError "\"ana\" matches several members; give the id"   (2)
// A match whose `id` is missing or not a string fails in the same words as
// no match at all: there is no id to address the object by, and a path
// without one would address the whole collection.
#include <string>
#include <string_view>

#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

// An object's id, and where it came from.
struct ResolvedId {
  std::string id;
  // True when the id was read from a server reply; false when the user
  // typed it in the UUID form.
  bool from_reply = false;

  // The id as one segment of a request path: typed in the UUID form it
  // goes as typed; read from a reply it is encoded, and an id that would
  // address another endpoint ("", ".", "..") is an error.
  std::string path_segment() const;
};

// The id test: 32 hexadecimal digits; the 36-character hyphenated form
// (hyphens at 8, 13, 18 and 23); that form in braces; or "urn:uuid:" (any
// ASCII case) before it. Either case of hexadecimal digits; nothing around.
bool is_uuid_text(std::string_view text);

// True when the user's `subject`, `email` or `display_name` is a string
// equal to the argument, ASCII letters compared without regard to case.
bool user_matches_name(const core::Json& user, std::string_view argument);

ResolvedId resolve_by_name(CommandContext& ctx, std::string_view collection, std::string_view key,
                           std::string_view argument);
ResolvedId resolve_team(CommandContext& ctx, std::string_view argument);
ResolvedId resolve_tenant(CommandContext& ctx, std::string_view argument);
ResolvedId resolve_member(CommandContext& ctx, std::string_view argument);

}  // namespace qm::commands
