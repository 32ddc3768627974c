#pragma once
// The little the program needs of the operating system: terminal tests,
// echo control for secret prompts, the environment, the working directory,
// the standard streams and files that hold credentials.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/io.h"

namespace qm::cli {

// Looks up one environment variable: its value when present (even empty).
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
std::optional<std::string> process_env(std::string_view name);

bool stdin_is_terminal();
// The current directory, or "." when it cannot be determined.
std::filesystem::path current_dir_or_dot();

// Writers and a reader over file descriptors (0, 1, 2).
std::unique_ptr<commands::Writer> fd_writer(int fd);
std::unique_ptr<commands::Reader> fd_reader(int fd);

// While it lives, what is typed on a terminal standard input is not shown.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool restore_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Creates the directory and its missing ancestors; new ones get mode 0700.
void create_private_dirs(const std::filesystem::path& dir);
// Writes `contents` to a new file at `path` readable by its owner alone:
// a file left there is removed first, then the file is created exclusively
// (O_EXCL, no symbolic link followed) with mode 0600.
void write_private_file(const std::filesystem::path& path, std::string_view contents);
// The whole file, or nothing when it does not exist; throws the system's
// error otherwise.
std::optional<std::string> read_file_if_exists(const std::filesystem::path& path);
// Renames `from` over `to`.
void rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// The system's message for an errno value, as shown in errors.
std::string os_error_text(int error_number);

}  // namespace qm::cli
