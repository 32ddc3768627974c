// The command-line parser on arbitrary argument lists (NUL separates the
// arguments): it answers with a parse or a parse error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/root/grammar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  try {
    qm::commands::parse_cli(args, "test", qm::platform::process_environment());
  } catch (const qm::commands::CliParseError&) {
  }
  return 0;
}
