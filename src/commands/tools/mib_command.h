#pragma once
// `quillctl mib`: reads MIB files, prints their objects with numeric OIDs as
// a table or JSON, or the Telegraf SNMP options of chosen objects.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/framework/command_record.h"
#include "commands/framework/context.h"
#include "mib/definitions.h"
#include "platform/files.h"

namespace qm::commands {

struct MibArgs {
  std::vector<std::string> objects;  // --object, in command-line order
  bool telegraf = false;
  std::string instance = "inputs.snmp";
  std::vector<std::string> files;  // at least one
};

// The most bytes one run reads from all its files together: many times the
// largest collections of modules, and it bounds the memory the translator
// needs for one run.
inline constexpr std::size_t kMaxMibTotalBytes = 64u << 20;

// Reads one MIB file as the source named `name`: its bytes as UTF-8 with
// every invalid sequence replaced. Fails with "{path}: {reason}" when the
// file cannot be read, is no regular file, holds more than
// kMaxMibSourceBytes, or more than `budget` (what is left of
// kMaxMibTotalBytes for the run); a larger file is refused without being
// read whole.
mib::MibSource read_mib_source(platform::FileSystem& files, const std::filesystem::path& path, std::string name,
                               std::size_t budget = kMaxMibTotalBytes);

// The handler: unresolved definitions go to standard error as lines, the
// result to standard output. Returns exit status 0.
int run_mib_command(MibArgs args, CommandContext& ctx);

extern const CommandRecord kMibCommand;

}  // namespace qm::commands
