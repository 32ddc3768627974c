#pragma once
// The arguments of `quillctl connection`: one record per subcommand, filled
// by the subcommand's row (connection_command.cpp).
//
//   quillctl connection list
//   quillctl connection show CONNECTION
//   quillctl connection create FILE
//   quillctl connection update CONNECTION FILE
//   quillctl connection delete CONNECTION
//   quillctl connection runs CONNECTION
//   quillctl connection run CONNECTION
//   quillctl connection apply CONNECTION RUN
//   quillctl connection discard CONNECTION RUN
//   quillctl connection cloud-setup CONNECTION
//   quillctl connection cloud-discover FILE                    (FILE "-": standard input)
//   quillctl connection cloud-manage CONNECTION ACTION [--resource RESOURCE]
//                                       ACTION: check, renew, retire, disconnect
//   quillctl connection cloud-use CONNECTION FILE              (FILE "-": standard input)
//   quillctl connection cloud-usage CONNECTION USAGE
//   quillctl connection cloud-usage-manage CONNECTION USAGE ACTION   ACTION: provision, rotate
//   quillctl connection cloud-draft CONNECTION USAGE PHASE           PHASE: secrets, exports
//   quillctl connection cloud-check CONNECTION USAGE SIGNAL          SIGNAL: metrics, logs
//
// Every value is kept as typed: the handlers encode names for the server
// and read files. Values outside a fixed list are refused by the parser, so
// `action`, `phase` and `signal` always hold one of the listed texts.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qm::commands {

inline constexpr std::array<std::string_view, 4> kCloudManageActions = {"check", "renew", "retire", "disconnect"};
inline constexpr std::array<std::string_view, 2> kCloudUsageActions = {"provision", "rotate"};
inline constexpr std::array<std::string_view, 2> kCloudDraftPhases = {"secrets", "exports"};
inline constexpr std::array<std::string_view, 2> kCloudCheckSignals = {"metrics", "logs"};

namespace connection {

struct List {};
struct Show {
  std::string connection;
};
struct Create {
  std::string file;  // a path as typed
};
struct Update {
  std::string connection;
  std::string file;  // a path as typed
};
struct Delete {
  std::string connection;
};
struct Runs {
  std::string connection;
};
struct Run {
  std::string connection;
};
struct Apply {
  std::string connection;
  std::string run;
};
struct Discard {
  std::string connection;
  std::string run;
};
struct CloudSetup {
  std::string connection;
};
struct CloudDiscover {
  std::string file;  // a path, or "-" for standard input
};
struct CloudManage {
  std::string connection;
  std::string action;
  std::optional<std::string> resource;
};
struct CloudUse {
  std::string connection;
  std::string file;  // a path, or "-" for standard input
};
struct CloudUsage {
  std::string connection;
  std::string usage;
};
struct CloudUsageManage {
  std::string connection;
  std::string usage;
  std::string action;
};
struct CloudDraft {
  std::string connection;
  std::string usage;
  std::string phase;
};
struct CloudCheck {
  std::string connection;
  std::string usage;
  std::string signal;
};

}  // namespace connection

}  // namespace qm::commands
