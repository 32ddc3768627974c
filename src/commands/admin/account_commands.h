#pragma once
// `quillctl service-account` and `quillctl token`: identities that can own
// API tokens, and the API tokens themselves.
//
//   service-account list           GET    /api/v1/service-accounts (one page)
//   service-account create NAME    POST   /api/v1/service-accounts {"description","name","owner"}
//   service-account delete ACCOUNT DELETE /api/v1/service-accounts/{id}   (by id or name)
//   token list                     GET    /api/v1/tokens (one page)
//   token create NAME              POST   /api/v1/tokens {"expires_at","name","roles"?,"service_account_id"}
//   token revoke ID                DELETE /api/v1/tokens/{ID}
//
// `token create` shows the token's secret once: in table mode the secret
// alone on standard output, and on standard error the notice
// "token {name} ({id}): shown once, store it now"; in JSON mode the reply
// alone. The secret goes nowhere else: not to standard error, not into an
// error, not into a file. The POST is never repeated (the senders do not
// retry requests that mint tokens), so a lost reply cannot mint a second.
// Each subcommand's record below is filled by its row (account_commands.cpp).
#include <optional>
#include <string>
#include <vector>

#include "commands/framework/command_record.h"
#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

namespace service_account {
struct List {};
struct Create {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> owner;
};
struct Delete {
  std::string account;  // an id or a name
};
}  // namespace service_account

namespace token {
struct List {};
struct Create {
  std::string name;
  std::optional<std::string> service_account;  // an id or a name
  std::vector<std::string> roles;
  std::optional<std::string> expires;
};
struct Revoke {
  std::string id;
};
}  // namespace token

// A secret that the server shows once, printed as the create commands of
// tokens and enrollment tokens print it in table mode: the reply's string
// "token" alone on standard output (an empty line when there is none).
void print_secret_line(CommandContext& ctx, const core::Json& reply);

extern const CommandRecord kServiceAccountCommand;
extern const CommandRecord kTokenCommand;

}  // namespace qm::commands
