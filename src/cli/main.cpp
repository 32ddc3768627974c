#include <cstdio>
#include <string_view>

#include "cli/version.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--version" || arg == "-V") {
      std::printf("%.*s %.*s\n", int(qm::cli::kProgramName.size()), qm::cli::kProgramName.data(),
                  int(qm::cli::version_text().size()), qm::cli::version_text().data());
      return 0;
    }
  }
  std::fputs("quillctl: no command given\n", stderr);
  return 2;
}
