/*
 * Checks which keys count as credentials, and that warn_credentials gives one warning per
 * credential option, in the instances' key order, naming the path and kind of value but never the
 * value.
 */
#include "importers/credentials.h"

#include <gtest/gtest.h>

namespace qm::importers {
namespace {

using core::Json;

TEST(Credentials, Keys) {
  for (const char* key : {"password", "token", "api_key", "secret", "Password", "db_password", "auth_token"}) {
    EXPECT_TRUE(is_credential_key(key)) << key;
  }
  // None is an exact name or ends in "_password" or "_token"; "_passwordx" has a trailing x.
  for (const char* key : {"passwords", "tokens_file", "secret_name", "user", "token_file", "_passwordx"}) {
    EXPECT_FALSE(is_credential_key(key)) << key;
  }
}

TEST(Credentials, OneWarningPerOptionWithoutTheValue) {
  const Json instances{
      {"outputs.influxdb_v2", {{"options", {{"token", "${INFLUX_TOKEN}"}, {"urls", {"http://x"}}}}}},
      {"sinks.http.out",
       {{"options", {{"auth", {{"password", "hunter2"}, {"user", "me"}}}, {"servers", {Json{{"api_key", 5}}}}}}}},
      {"inputs.x", {{"options", {{"secret", "@{store:key}"}}}}},
      {"inputs.y", Json::object()},
  };
  std::vector<std::string> warnings;
  warn_credentials(instances, warnings);
  // "inputs.x" comes first because warnings follow the order in which the instances are visited.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "inputs.x: secret is a credential (a secret-store reference); move it into a Secret",
                "outputs.influxdb_v2: token is a credential (an environment reference); move it into a Secret",
                "sinks.http.out: auth.password is a credential (a value in the file); move it into a Secret",
                "sinks.http.out: servers[0].api_key is a credential (a value in the file); move it into a Secret",
            }));
  // hunter2 is the plain value of auth.password; no warning may carry it.
  for (const std::string& warning : warnings) EXPECT_EQ(warning.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace qm::importers
