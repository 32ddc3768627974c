#include "api/pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/testing/fake_transport.h"
#include "core/error.h"
#include "platform/testing/fakes.h"

namespace qm::api {
namespace {

using core::Json;
using platform::testing::FakeSleeper;
using testing::FakeTransport;

constexpr HttpMethod kGetPage = HttpMethod::Get;

// What a walk hands on, one line per call.
class Recorder : public PageVisitor {
 public:
  void begin_items() override { events.push_back("begin"); }
  void item(Json& item) override {
    events.push_back("item " + core::to_compact_json(item));
    if (events.size() == fail_at) throw core::Error("the disk is full");
  }
  void end_page(Json& others, bool last) override {
    events.push_back("end " + core::to_compact_json(others) + (last ? " last" : ""));
  }
  std::vector<std::string> events;
  std::size_t fail_at = 0;  // the event whose item call fails; 0 for none
};

// Pages read as they come give what the whole pages say: the items of each
// page in order (those of its last "items" when it names two), and the
// members of the last page besides "items" and "next_cursor".
TEST(WalkPages, EachPageAsItsWholeTextSays) {
  FakeSleeper sleeper;
  FakeTransport transport;
  transport.reply(kGetPage, "/l?limit=1000", 200,
                  R"({"total": 3, "next_cursor": "b", "items": [{"a": 1}], "items": [{"b": [2, {}]}, {"c": 3}]})");
  transport.reply(kGetPage, "/l?limit=1000&cursor=b", 200, R"({"items": [], "next_cursor": "c", "next_cursor": ""})");
  transport.reply(kGetPage, "/l?limit=1000&cursor=", 200,
                  R"({"z": [1, {"y": null}], "items": ["\u00fc\n", 4.50], "a": "first", "a": "last"})");
  Recorder recorder;
  walk_pages(Client{transport, sleeper}, "/l", recorder);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                 "begin",
                                 "item {\"a\":1}",
                                 "begin",
                                 "item {\"b\":[2,{}]}",
                                 "item {\"c\":3}",
                                 "end {\"total\":3}",
                                 "begin",
                                 "end {}",
                                 "begin",
                                 "item \"\u00fc\\n\"",
                                 "item 4.5",
                                 "end {\"a\":\"last\",\"z\":[1,{\"y\":null}]} last",
                             }));
  EXPECT_EQ(get_all_pages(Client{transport, sleeper}, "/l"),
            Json::parse(R"({"items": [{"b": [2, {}]}, {"c": 3}, "\u00fc\n", 4.5], "next_cursor": null,
                            "a": "last", "z": [1, {"y": null}]})"));
}

// A page that turns out not to be one fails its request, though its first
// items were handed on: the walk never ends that page.
TEST(WalkPages, APageFoundWrongAfterItsItemsFailsTheWalk) {
  struct Case {
    std::string body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"items": [1, 2]} <html>)", "the server's reply is not JSON: trailing characters at line 1 column 19"},
      {R"({"items": [1, 2], "next_cursor": 7})",
       "the server's reply has a \"next_cursor\" that is neither a string nor null"},
      {R"({"items": [1, 2], "items": {}})", "the server's reply has no \"items\" array"},
      {R"({"items": [1, 2, {"a": tru}]})", "the server's reply is not JSON: expected ident at line 1 column 27"},
  };
  for (const Case& c : cases) {
    FakeSleeper sleeper;
    FakeTransport transport;
    transport.reply(kGetPage, "/l?limit=1000", 200, c.body);
    Recorder recorder;
    try {
      walk_pages(Client{transport, sleeper}, "/l", recorder);
      ADD_FAILURE() << c.body;
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), "GET /l?limit=1000: " + c.error) << c.body;
    }
    for (const std::string& event : recorder.events) EXPECT_EQ(event.rfind("end", 0), std::string::npos) << c.body;
  }
}

// The visitor's own failure ends the walk as it is: the page is not read
// again, nor taken for a page of the wrong shape, and no page follows.
TEST(WalkPages, TheVisitorsFailureEndsTheWalkAsItIs) {
  FakeSleeper sleeper;
  FakeTransport transport;
  transport.reply(kGetPage, "/l?limit=1000", 200, R"({"items": [1, 2, 3], "next_cursor": "b"})");
  Recorder recorder;
  recorder.fail_at = 3;
  try {
    walk_pages(Client{transport, sleeper}, "/l", recorder);
    ADD_FAILURE();
  } catch (const core::Error& error) {
    EXPECT_EQ(error.chain(), "the disk is full");
  }
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "item 1", "item 2"}));
  EXPECT_EQ(transport.request_lines(), std::vector<std::string>{"GET /l?limit=1000"});
}

}  // namespace
}  // namespace qm::api
