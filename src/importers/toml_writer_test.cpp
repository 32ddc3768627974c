/*
 * Tests the TOML writer and the two null-handling helpers: the layout of a whole document, a round
 * trip through parse_config_toml, the one-line forms, the failures for values TOML cannot hold,
 * and null removal.
 */
#include "importers/toml_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/error.h"
#include "importers/config_readers.h"
#include "spec/spec_text.h"

namespace qm::importers {
namespace {

using core::Json;

// Returns the error chain when writing throws core::Error, or "(written)" when writing succeeds.
std::string write_failure(const Json& document) {
  try {
    (void)write_toml_document(document);
  } catch (const core::Error& error) {
    return error.chain();
  }
  return "(written)";
}

TEST(TomlWriter, PlainMembersFirstThenTables) {
  const Json options{{"percpu", true}, {"list", Json::array({1, "a"})}};
  const Json instances{{"inputs.cpu", Json{{"options", options}}}};
  const Json spec{{"precedence", -3}, {"selector", Json::object()}, {"instances", instances}};
  // rows is an array of tables, so it is written inline. The key "b c" is quoted, and the newline
  // is escaped because inline strings use the basic form.
  const Json rows = Json::array({Json{{"a", 1.5}}, Json{{"b c", "x\ny"}}});
  const Json document{{"apiVersion", "v1alpha1"}, {"spec", spec}, {"kind", "Layer"}, {"z", Json{{"rows", rows}}}};
  EXPECT_EQ(write_toml_document(document),
            "apiVersion = \"v1alpha1\"\n"
            "kind = \"Layer\"\n"
            "\n"
            "[spec]\n"
            "precedence = -3\n"
            "\n"
            "[spec.instances.\"inputs.cpu\".options]\n"
            "list = [1, \"a\"]\n"
            "percpu = true\n"
            "\n"
            "[spec.selector]\n"
            "\n"
            "[z]\n"
            "rows = [{ a = 1.5 }, { \"b c\" = \"x\\ny\" }]\n");
}

TEST(TomlWriter, TextReadsBackAsTheSameTree) {
  // The tree covers the boundaries: int64 max held as unsigned (exactly kMaxSigned, so accepted),
  // int64 min, 0.1, an empty table, a chain of tables ending in an empty array, and a date-time.
  const Json document{{"text", "two\nlines"},
                      {"n", std::uint64_t{9223372036854775807u}},
                      {"m", std::numeric_limits<std::int64_t>::min()},
                      {"f", 0.1},
                      {"e", Json::object()},
                      {"nested", {{"a", {{"b", {{"c", Json::array()}}}}}}},
                      {"when", spec::toml_date_time_value("1979-05-27T07:32:00Z")}};
  const std::string text = write_toml_document(document);
  // The written text is streamed on failure so a mismatch can be read directly.
  EXPECT_EQ(parse_config_toml(text), document) << text;
}

TEST(TomlWriter, InlineValues) {
  EXPECT_EQ(write_toml_value(Json(5)), "5");
  EXPECT_EQ(write_toml_value(Json(true)), "true");
  EXPECT_EQ(write_toml_value(Json::array({1, 2})), "[1, 2]");
  EXPECT_EQ(write_toml_value(Json{{"a", 1}}), "{ a = 1 }");
  // Infinity takes TOML's bare inf spelling.
  EXPECT_EQ(write_toml_value(Json(std::numeric_limits<double>::infinity())), "inf");
}

TEST(TomlWriter, WhatTomlCannotHold) {
  EXPECT_EQ(write_failure(Json::array()), "a TOML document is a table, not array");
  EXPECT_EQ(write_failure(Json{{"a", nullptr}}), "null has no TOML form");
  // An unsigned value of 2^64-1 is rejected even when it sits below the top level.
  EXPECT_EQ(write_failure(Json{{"a", {std::uint64_t{18446744073709551615u}}}}),
            "integer 18446744073709551615 is above the signed 64-bit range");
}

TEST(TomlValues, NullsRemoved) {
  Json value{{"a", nullptr}, {"b", {1, nullptr, Json{{"c", nullptr}}}}, {"d", Json::object()}};
  remove_nulls(value);
  // Nulls go from the top table, from the middle of the array and from the nested table. The
  // nested table, now empty, stays, as does the already empty "d".
  EXPECT_EQ(value, (Json{{"b", {1, Json::object()}}, {"d", Json::object()}}));
}

TEST(TomlValues, TelegrafForm) {
  EXPECT_EQ(json_to_toml_value(Json()), std::nullopt);
  // Above the int64 range, json_to_toml_value converts to a float instead of failing as the writer
  // does.
  EXPECT_EQ(json_to_toml_value(Json(std::uint64_t{18446744073709551615u})), Json(18446744073709551615.0));
  EXPECT_EQ(json_to_toml_value(Json{{"a", nullptr}, {"b", {nullptr, 1}}}), (Json{{"b", {1}}}));
}

}  // namespace
}  // namespace qm::importers
