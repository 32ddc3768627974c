#pragma once
// `quillctl inventory`: the records of an inventory connection, which the
// user pushes as a CSV or JSON file instead of the server pulling them.
//
//   quillctl inventory push CONNECTION FILE [--dry-run]
//     POST C/push (C/push?dry_run=true), the file's text unchanged as the
//     body, "content-type: text/csv" for a FILE whose extension is "csv" in
//     any case, "application/json" for every other file. Prints the run
//     (exit status 3 when its state is "held"); with --dry-run the effect,
//     and "would be held: exceeds {exceeded} (decided by {approver})" with
//     exit status 3 when the reply's `exceeded` has elements.
//   quillctl inventory records CONNECTION [--missing]
//     GET C/records (C/records?missing=true) and the records table.
//
// C is connection_path of CONNECTION. FILE is read whole as UTF-8 text
// before anything is sent.
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/framework/command_record.h"
#include "commands/framework/context.h"

namespace qm::commands {

namespace inventory {

struct Push {
  std::string connection;
  std::string file;  // a path as typed
  bool dry_run = false;
};
struct Records {
  std::string connection;
  bool missing = false;
};

}  // namespace inventory

std::string_view inventory_content_type(const std::filesystem::path& file);

extern const CommandRecord kInventoryCommand;

}  // namespace qm::commands
