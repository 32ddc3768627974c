#pragma once
// Child processes for tests: one run to its end with its output captured,
// or a long-running one (a test server) ended when the object goes.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::api::testing {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  // With keep_stdin_open: the child had not ended a minute after its input
  // was written, and its standard input was closed to end the wait.
  bool stdin_closed_by_guard = false;
};

struct RunOptions {
  std::map<std::string, std::string> env;  // the child's whole environment
  std::string stdin_text;
  std::optional<std::filesystem::path> working_dir;
  // Standard input stays open after stdin_text, as a pipe whose writer
  // waits, until the child has ended (or a one-minute guard passes).
  bool keep_stdin_open = false;
  // Standard input is this file (a device such as /dev/zero) instead of
  // stdin_text.
  std::optional<std::filesystem::path> stdin_file;
  // Standard output is a pipe whose reader has closed before the child
  // starts, as `quillctl … | head -1` leaves it once head has its line:
  // every write to it fails with EPIPE. `out` stays empty.
  bool stdout_reader_gone = false;
  // Standard output is this file (a device such as /dev/full) instead of a
  // pipe. `out` stays empty.
  std::optional<std::filesystem::path> stdout_file;
  // The child gets SIGALRM once this many seconds have passed (status
  // 128 + 14): a run that would wait forever ends, and fails its test,
  // instead of holding the whole test run. A guard against hanging, not a
  // timing check.
  std::optional<unsigned> deadline_seconds;
};

RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options);

// Runs the built quillctl with these arguments. The environment holds only
// what `options.env` gives, plus PATH and the sanitizer options of the test
// process, so no other setting of the machine leaks in.
RunResult run_quillctl(const std::vector<std::string>& args, RunOptions options = {});

// The options with ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS of the test
// process added to the child's environment, unless the test set them: a
// sanitized program under test then reports as the tests themselves do.
RunOptions with_sanitizer_options(RunOptions options);
std::string quillctl_path();

class ChildProcess {
 public:
  // Starts argv with the parent's environment; its standard output is read
  // line by line with `read_line`.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  std::optional<std::string> read_line();

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string pending_;
};

}  // namespace qm::api::testing
