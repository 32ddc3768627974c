#pragma once
// Running one command in-process as the program would: its record's grammar
// parses the words, its row binds them to the handler, and the handler runs
// against a TestContext. `run_outcome` collects what the run ended with, as
// the program's main would see it:
//
//   TestContext t;
//   Outcome show = run_outcome(kConnectionCommand, {"connection", "show", "ldap"}, t);
//   EXPECT_EQ(show.status, 0) << show.error;
//   EXPECT_EQ(show.requests, (std::vector<std::string>{"GET /api/v1/connections/ldap"}));
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/framework/arg_parser.h"
#include "commands/framework/command_record.h"
#include "commands/framework/command_row.h"
#include "commands/testing/test_context.h"
#include "core/error.h"
#include "core/json.h"

namespace qm::commands::testing {

// The root of a grammar that holds the one command.
inline CommandSpec grammar_of(const CommandRecord& record) {
  CommandSpec root;
  root.name = "quillctl";
  root.group();
  root.add(command_spec_of(record));
  return root;
}

// Parses `args` (the command's own name first) and runs the command.
inline int run_words(const CommandRecord& record, const std::vector<std::string>& args, CommandContext& ctx) {
  CommandSpec root = grammar_of(record);
  Matches matches = parse_command_line(root, args);
  auto [name, sub] = matches.take_subcommand();
  return bind_command(sub)(ctx);
}

// What one in-process run ended with: its status, or the text of the error
// and whether it is a usage error (the parser's or a handler's, status 2);
// the two streams and the requests sent ("GET /api/v1/hosts?limit=1000"),
// all as they stand when the run ends.
struct Outcome {
  int status = -1;
  std::string error;
  bool usage = false;
  std::string out;
  std::string err;
  std::vector<std::string> requests;
};

// Runs `fn`, which returns the status, against `t`'s context, catching what
// the program's main would.
template <typename Fn>
Outcome outcome_of(TestContext& t, Fn&& fn) {
  Outcome outcome;
  try {
    outcome.status = fn();
  } catch (const CliParseError& error) {
    outcome.error = error.text();
    outcome.usage = true;
  } catch (const core::UsageError& error) {
    outcome.error = error.chain();
    outcome.usage = true;
  } catch (const core::Error& error) {
    outcome.error = error.chain();
  }
  outcome.out = t.out->text;
  outcome.err = t.err->text;
  outcome.requests = t.transport->request_lines();
  return outcome;
}

// Parses and runs `args` (the command's own name first) against `t`.
inline Outcome run_outcome(const CommandRecord& record, const std::vector<std::string>& args, TestContext& t) {
  return outcome_of(t, [&] { return run_words(record, args, t.ctx); });
}

// The parse error of `args`; a line that parses is a test failure.
inline CliParseError parse_error(const CommandRecord& record, const std::vector<std::string>& args) {
  CommandSpec root = grammar_of(record);
  try {
    Matches matches = parse_command_line(root, args);
    auto [name, sub] = matches.take_subcommand();
    bind_command(sub);
  } catch (const CliParseError& error) {
    return error;
  }
  ADD_FAILURE() << "parsed: " << ::testing::PrintToString(args);
  return CliParseError(CliParseError::Kind::Invalid, "");
}

// The message of the error the command ends with; a command that succeeds
// is a test failure.
template <typename ErrorType = core::Error>
std::string run_error(const CommandRecord& record, const std::vector<std::string>& args, CommandContext& ctx) {
  try {
    run_words(record, args, ctx);
  } catch (const ErrorType& error) {
    return error.chain();
  }
  ADD_FAILURE() << "no error: " << ::testing::PrintToString(args);
  return {};
}

// The message of the error that `fn` ends with; no error is a test failure.
template <typename ErrorType = core::Error, typename Fn>
std::string error_of(Fn&& fn) {
  try {
    fn();
  } catch (const ErrorType& error) {
    return error.chain();
  }
  ADD_FAILURE() << "no error";
  return {};
}

// The body of a recorded request as JSON (null when it has none).
inline core::Json body_json(const api::Request& request) {
  if (!request.body) return nullptr;
  return core::Json::parse(*request.body);
}

inline core::Json json(std::string_view text) { return core::Json::parse(text); }

}  // namespace qm::commands::testing
