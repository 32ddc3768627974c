/*
 * Pins the exact pretty text that write_base_info produces and checks that each written form reads
 * back equal. It also covers the other forms the reader accepts, the exact messages and positions
 * of its failures, and the Json value of a change-set reference.
 */
#include "core/base_info.h"

#include <gtest/gtest.h>

#include "core/record_reader.h"

namespace qm::core {
namespace {

TEST(BaseInfo, WritesTheTextForm) {
  BaseInfo with_state{12, ChangeSetRef{"cs-1", 4, "open"}};
  EXPECT_EQ(write_base_info(with_state),
            "{\n"
            "  \"revision\": 12,\n"
            "  \"change_set\": {\n"
            "    \"id\": \"cs-1\",\n"
            "    \"number\": 4,\n"
            "    \"state\": \"open\"\n"
            "  }\n"
            "}");
  // Without a change set only the revision is written, with no trailing comma; a quote in an id is
  // escaped as \".
  EXPECT_EQ(write_base_info(BaseInfo{-3, std::nullopt}), "{\n  \"revision\": -3\n}");
  EXPECT_EQ(write_base_info(BaseInfo{1, ChangeSetRef{"a\"b", 2, std::nullopt}}),
            "{\n  \"revision\": 1,\n  \"change_set\": {\n    \"id\": \"a\\\"b\",\n    \"number\": 2\n  }\n}");
}

TEST(BaseInfo, ReadsBackWhatItWrites) {
  // The cases include negative numbers, the largest int64, an empty state, and non-ASCII and
  // newline text in an id; each must survive a round trip.
  const BaseInfo cases[] = {
      {12, ChangeSetRef{"cs-1", 4, "open"}},
      {7, std::nullopt},
      {-3, ChangeSetRef{"x", -1, std::nullopt}},
      {9223372036854775807, ChangeSetRef{"caf\xc3\xa9\n", 0, ""}},
  };
  for (const BaseInfo& base : cases) {
    EXPECT_EQ(read_base_info(write_base_info(base)), base);
  }
}

TEST(BaseInfo, ReadsOtherForms) {
  // The reader skips unknown members and reads null optional members as absent, in any member
  // order. Arrays stand for records in field order, with trailing optional elements omitted, and
  // trailing whitespace after the value is allowed.
  const std::pair<std::string, BaseInfo> cases[] = {
      {R"({"revision": 3, "note": {"a": [1, 2]}})", {3, std::nullopt}},
      {R"({"revision": 3, "change_set": null})", {3, std::nullopt}},
      {R"({"change_set": {"number": 2, "id": "i", "state": null}, "revision": 3})",
       {3, ChangeSetRef{"i", 2, std::nullopt}}},
      {R"([3])", {3, std::nullopt}},
      {R"([3, ["i", 2, "s"]])", {3, ChangeSetRef{"i", 2, "s"}}},
      {R"([3, ["i", 2]])", {3, ChangeSetRef{"i", 2, std::nullopt}}},
      {"{\"revision\": 3}\n\n  \t\r\n", {3, std::nullopt}},
  };
  for (const auto& [text, base] : cases) {
    EXPECT_EQ(read_base_info(text), base) << text;
  }
  // An unknown member that was read in is dropped on the way back out.
  EXPECT_EQ(write_base_info(read_base_info(R"({"revision": 3, "note": 1})")), "{\n  \"revision\": 3\n}");
}

TEST(BaseInfo, Failures) {
  // Each text must throw RecordError with exactly this message, whose column is where reading
  // stopped, e.g. 17 at the closing quote of "12". 1e3 fails as a float even though its value is
  // whole, and 9223372036854775808 is one past the int64 maximum. The deep brackets fail on depth
  // even inside an unknown member.
  const std::pair<std::string, std::string> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"revision": 1} {"revision": 2})", "trailing characters at line 1 column 17"},
      {R"({"revision": "12"})", "invalid type: string \"12\", expected i64 at line 1 column 17"},
      {R"({"revision": 1.5})", "invalid type: floating point `1.5`, expected i64 at line 1 column 16"},
      {R"({"revision": 1e3})", "invalid type: floating point `1000.0`, expected i64 at line 1 column 16"},
      {R"({"revision": 9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 32"},
      {R"({"revision": 1, "change_set": {"id": "a"}})", "missing field `number` at line 1 column 41"},
      {R"({"change_set": {"id": "a", "number": 1}})", "missing field `revision` at line 1 column 40"},
      {R"({"revision": 1, "change_set": {"number": 1}})", "missing field `id` at line 1 column 43"},
      {R"({"revision": 1, "revision": 2})", "duplicate field `revision` at line 1 column 26"},
      // An optional key given twice fails too, even when the first one was null.
      {R"({"revision": 1, "change_set": null, "change_set": null})",
       "duplicate field `change_set` at line 1 column 48"},
      {R"({"revision": 1, "change_set": {"id": "a", "number": 1, "state": null, "state": "x"}})",
       "duplicate field `state` at line 1 column 77"},
      {R"([])", "invalid length 0, expected struct BaseInfo with 2 elements at line 1 column 2"},
      {R"([1, ["a"]])", "invalid length 1, expected struct ChangeSetRef with 3 elements at line 1 column 9"},
      {R"([1, null, 3])", "trailing characters at line 1 column 11"},
      {R"("x")", "invalid type: string \"x\", expected struct BaseInfo at line 1 column 3"},
      {R"({"revision": 1, "change_set": 5})",
       "invalid type: integer `5`, expected struct ChangeSetRef at line 1 column 31"},
      {R"({"revision": 1, "change_set": {"id": 5, "number": 1}})",
       "invalid type: integer `5`, expected a string at line 1 column 38"},
      {"{\"revision\": 1, \"x\": " + std::string(200, '['), "recursion limit exceeded at line 1 column 149"},
  };
  // A text that reads without throwing fails the test by itself.
  for (const auto& [text, message] : cases) {
    try {
      read_base_info(text);
      ADD_FAILURE() << text;
    } catch (const RecordError& error) {
      EXPECT_EQ(error.message(), message) << text;
    }
  }
}

TEST(ChangeSetRef, JsonValueForm) {
  // An absent state is left out of the object rather than set to null.
  EXPECT_EQ(change_set_ref_to_json(ChangeSetRef{"i", 2, std::nullopt}), Json::parse(R"({"id": "i", "number": 2})"));
  EXPECT_EQ(change_set_ref_to_json(ChangeSetRef{"i", -2, "merged"}),
            Json::parse(R"({"id": "i", "number": -2, "state": "merged"})"));
}

}  // namespace
}  // namespace qm::core
