#pragma once
// Credentials that a Telegraf, Vector or Hiera import carries into a layer
// as written. The layer would put them into the spec, in the clear, so each
// one is reported, by name and never by value:
//
//   "outputs.influxdb_v2: token is a credential (an environment reference); move it into a Secret"
//   "sinks.http.out: auth.password is a credential (a value in the file); move it into a Secret"
//
// A credential option is one whose last key is password, token, api_key or
// secret, or ends in _password or _token, in any ASCII case, at any depth
// of an instance's options (inside arrays too: "servers[1].password").
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace qm::importers {

bool is_credential_key(std::string_view key);

// "an environment reference" for a string of two or more characters that
// begins with "${", "a secret-store reference" for one that begins with
// "@{" (Telegraf's), "a value in the file" for anything else.
std::string_view describe_credential_value(const core::Json& value);

// One warning per credential option of every instance ({"options": ...})
// of `instances`, in key order.
void warn_credentials(const core::Json& instances, std::vector<std::string>& warnings);

}  // namespace qm::importers
