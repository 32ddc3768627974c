/*
 * Tests the assistant provider commands against a scripted transport and an in-memory file system.
 * Set must send exactly a GET and then a PUT, carry the file's JSON with a JSON content type, copy
 * the GET's entity tag into if-match, and print a count taken from the PUT's reply. The failure
 * tests check that an error stops the sequence at the step where it happens and prints nothing.
 */
#include "commands/admin/assistant_command.h"

#include "commands/testing/command_runs.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::Outcome;
using testing::run_outcome;
using testing::run_words;
using testing::TestContext;

constexpr const char* kProviders = "/api/v1/assistant/providers";

TEST(AssistantCommand, SetReplacesTheListUnderItsEntityTag) {
  struct Case {
    const char* name;
    std::string file;
    api::HeaderList get_headers;
    std::string put_reply;
    bool json_mode;
    std::string body;
    std::optional<std::string> if_match;
    std::string out;
  };
  // The cases cover a bare array wrapped with a strong tag from an "ETag" header, an object sent
  // unchanged with a weak tag, a GET without any tag, and an empty PUT reply in JSON mode, which
  // prints {"ok": true} rather than a count.
  const std::vector<Case> cases = {
      {"a bare array is wrapped",
       R"([{"name":"a"},{"name":"b"}])",
       {{"ETag", "\"v7\""}},
       R"({"items":[1,2,3]})",
       false,
       R"({"items":[{"name":"a"},{"name":"b"}]})",
       "\"v7\"",
       "set 3 provider(s)\n"},
      {"an object goes unchanged",
       R"({"other":true})",
       {{"etag", "W/\"v8\""}},
       R"({"items":{}})",
       false,
       R"({"other":true})",
       "W/\"v8\"",
       "set 0 provider(s)\n"},
      {"no tag, no if-match", R"({"items":[]})", {}, "", false, R"({"items":[]})", std::nullopt, "set 0 provider(s)\n"},
      {"an empty reply in JSON mode",
       R"({"items":[]})",
       {},
       "",
       true,
       R"({"items":[]})",
       std::nullopt,
       "{\n  \"ok\": true\n}\n"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    // The file sits in /work and the working directory is /work, so the relative argument
    // providers.json resolves to it.
    files.add_file("/work/providers.json", c.file);
    TestContext t;
    t.ctx.json = c.json_mode;
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
    // Set does not use the GET's body; only its headers matter.
    t.transport->reply(HttpMethod::Get, kProviders, 200, R"({"items":[{"name":"old"}]})", c.get_headers);
    t.transport->reply(HttpMethod::Put, kProviders, 200, c.put_reply);
    Outcome set = run_outcome(kAssistantCommand, {"assistant", "providers", "set", "providers.json"}, t);
    EXPECT_EQ(set.status, 0) << c.name << set.error;
    // In every case the GET for the tag must come before the PUT.
    EXPECT_EQ(set.requests,
              (std::vector<std::string>{std::string("GET ") + kProviders, std::string("PUT ") + kProviders}));
    // The PUT is the second request, after the GET.
    const api::Request& put = t.transport->requests()[1];
    EXPECT_EQ(*put.body, c.body) << c.name;
    EXPECT_EQ(api::find_header(put.headers, "if-match"), c.if_match) << c.name;
    // The body goes out as JSON whatever shape the file had.
    EXPECT_EQ(api::find_header(put.headers, "content-type"), "application/json") << c.name;
    EXPECT_EQ(set.out, c.out) << c.name;
  }
}

TEST(AssistantCommand, AChangedListIsNotOverwritten) {
  MemoryFileSystem files;
  files.add_file("/work/providers.json", "[]");
  TestContext t;
  t.ctx.working_dir = "/work";
  t.ctx.system.files = &files;
  t.transport->reply(HttpMethod::Get, kProviders, 200, "{}", {{"etag", "\"v1\""}});
  // A 412 on the PUT surfaces as an ApiError carrying that status.
  t.transport->reply(HttpMethod::Put, kProviders, 412, R"({"title":"Precondition Failed"})");
  try {
    run_words(kAssistantCommand, {"assistant", "providers", "set", "providers.json"}, t.ctx);
    ADD_FAILURE() << "no error";
  } catch (const core::ApiError& error) {
    EXPECT_EQ(error.status(), 412);
  }
  EXPECT_EQ(t.transport->requests().size(), 2u);  // the PUT is not repeated
  EXPECT_EQ(t.out->text, "");

  // A refused GET stops the sequence before the PUT is sent.
  TestContext get_fails;
  get_fails.ctx.working_dir = "/work";
  get_fails.ctx.system.files = &files;
  get_fails.transport->reply(HttpMethod::Get, kProviders, 403, "{}");
  EXPECT_THROW(run_words(kAssistantCommand, {"assistant", "providers", "set", "providers.json"}, get_fails.ctx),
               core::ApiError);
  EXPECT_EQ(get_fails.transport->request_lines(), std::vector<std::string>{std::string("GET ") + kProviders});

  // A page answered in the server's place: nothing tells that the list was
  // replaced, nor how many providers it has.
  for (bool json_mode : {false, true}) {
    // In both output modes, an HTML body on the PUT yields the decode error and no output.
    TestContext portal;
    portal.ctx.json = json_mode;
    portal.ctx.working_dir = "/work";
    portal.ctx.system.files = &files;
    portal.transport->reply(HttpMethod::Get, kProviders, 200, "{}");
    portal.transport->reply(HttpMethod::Put, kProviders, 200, "<html>");
    Outcome set = run_outcome(kAssistantCommand, {"assistant", "providers", "set", "providers.json"}, portal);
    EXPECT_EQ(set.error,
              "PUT /api/v1/assistant/providers: the server's reply is not JSON: expected value at line 1 "
              "column 1");
    EXPECT_EQ(set.out, "") << json_mode;
  }

  // A missing file fails before any request, with the path resolved against the working directory.
  TestContext no_file;
  no_file.ctx.working_dir = "/work";
  no_file.ctx.system.files = &files;
  Outcome missing = run_outcome(kAssistantCommand, {"assistant", "providers", "set", "gone.json"}, no_file);
  EXPECT_EQ(missing.error, "/work/gone.json: No such file or directory (os error 2)");
  EXPECT_TRUE(missing.requests.empty());
}

// Get prints the provider table from a single GET.
TEST(AssistantCommand, Get) {
  TestContext t;
  t.transport->reply(HttpMethod::Get, kProviders, 200,
                     R"({"items":[{"name":"main","kind":"openai","base_url":"https://llm","api_key_set":true,
                         "enabled":false,"models":["m1","m2"]}]})");
  Outcome get = run_outcome(kAssistantCommand, {"assistant", "providers", "get"}, t);
  EXPECT_EQ(get.status, 0) << get.error;
  EXPECT_EQ(get.requests, std::vector<std::string>{std::string("GET ") + kProviders});
  EXPECT_EQ(get.out,
            "NAME  KIND    BASE URL     API KEY  ENABLED  MODELS\n"
            "main  openai  https://llm  yes      no       m1,m2\n");
}

}  // namespace
}  // namespace qm::commands
