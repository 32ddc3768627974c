#pragma once
// Child processes for tests: one run to its end with its output captured,
// the same run in the background while the test goes on, or a long-running
// one (a test server) ended when the object goes.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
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
  // The child runs as this user (and its group of the same number, no
  // others) when the test runs as root: a normal user, for whom file modes
  // count (platform/testing/users.h); the program need not be within that
  // user's reach. Its own user otherwise.
  std::optional<std::uint32_t> user;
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

// A run_process started in the background: the child runs while the test
// goes on (a second run beside it, a held reply released), and `wait` gives
// its result as run_process would have.
//
//   BackgroundRun first = start_quillctl({"hosts"}, options);
//   ... another run, release the held reply ...
//   RunResult result = first.wait();
//
// A run that `wait` was not called for (a test that stopped early) is
// killed by the destructor, which then waits for it: no child process or
// thread outlives the object.
class BackgroundRun {
 public:
  // Starts the child at once (a failing fork throws here); a thread of its
  // own feeds its input and collects its output.
  BackgroundRun(const std::vector<std::string>& argv, const RunOptions& options);
  BackgroundRun(BackgroundRun&& other) noexcept;
  BackgroundRun& operator=(BackgroundRun&&) = delete;
  ~BackgroundRun();

  // The child's process id (for the tests of this class).
  pid_t pid() const;
  // Whether the child has ended and its result is in; never waits.
  bool finished() const;
  // Waits for the child's end and returns its result (again on a later call).
  RunResult wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// run_quillctl in the background: the same environment, sanitizer options
// and deadline guard.
BackgroundRun start_quillctl(const std::vector<std::string>& args, RunOptions options = {});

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
