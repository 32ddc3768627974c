#pragma once
// The arguments of `quillctl journey`: one record per subcommand, filled by
// the subcommand's row (journey_command.cpp). Eight subcommands, the group
// `explore` with seven of its own, in the order of the grammar:
//
//   quillctl journey list [--status STATUS]
//   quillctl journey show NAME
//   quillctl journey run NAME [--runner RUNNER]
//   quillctl journey runs NAME [--all]
//   quillctl journey run-show RUN [--evidence DIR]
//   quillctl journey try FILE [--out DIR] [--runner RUNNER]
//   quillctl journey explore start [URL | --app APP] [--journey FILE] [--allow HOST]...
//                                  [--viewport WxH] [--runner RUNNER] [--screenshot FILE]
//   quillctl journey explore do [SCRIPT | --file FILE] [--screenshot FILE] [--session SESSION]
//   quillctl journey explore snapshot [--screenshot FILE] [--session SESSION]
//   quillctl journey explore stop [--session SESSION]
//   quillctl journey explore list | runners | pair
//   quillctl journey import-chrome NAME FILE [--owner TEAM] [--selector SELECTOR] [--interval INTERVAL]
//
// Every value is kept as typed; the handlers join paths to the current
// directory and encode names for the server. A path value may hold any
// bytes but must not be empty (a parse error); URL and --app exclude each
// other (a parse error). Every other combination is the handlers' to check.
#include <optional>
#include <string>
#include <vector>

namespace qm::commands {

namespace explore {

struct Start {
  std::optional<std::string> url;
  std::optional<std::string> app;
  std::optional<std::string> journey;  // a path as typed
  std::vector<std::string> allow;      // in the order given
  std::optional<std::string> viewport;
  std::optional<std::string> runner;
  std::optional<std::string> screenshot;  // a path as typed
};
struct Do {
  std::optional<std::string> script;
  std::optional<std::string> file;        // a path as typed
  std::optional<std::string> screenshot;  // a path as typed
  std::optional<std::string> session;
};
struct Snapshot {
  std::optional<std::string> screenshot;  // a path as typed
  std::optional<std::string> session;
};
struct Stop {
  std::optional<std::string> session;
};
struct List {};
struct Runners {};
struct Pair {};

}  // namespace explore

namespace journey {

struct List {
  std::optional<std::string> status;
};
struct Show {
  std::string name;
};
struct Run {
  std::string name;
  std::optional<std::string> runner;
};
struct Runs {
  std::string name;
  bool all = false;
};
struct RunShow {
  std::string run;
  std::optional<std::string> evidence;  // a directory path as typed
};
struct Try {
  std::string file;                // a path as typed
  std::optional<std::string> out;  // a directory path as typed
  std::optional<std::string> runner;
};
struct ImportChrome {
  std::string name;
  std::string file;  // a path as typed
  std::optional<std::string> owner;
  std::optional<std::string> selector;
  std::optional<std::string> interval;
};

}  // namespace journey

}  // namespace qm::commands
