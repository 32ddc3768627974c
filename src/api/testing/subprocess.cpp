/*
 * Starts test child processes with fork and execve, over pipes for stdin, stdout and stderr.
 * start_process sets up the child: redirections, an optional switch of user, the working directory
 * and an alarm deadline. collect_output feeds the input and drains both outputs with poll until
 * they close, and exit_status reaps the child. run_process does the three in a row. BackgroundRun
 * does the last two on a thread and shares a mutex-guarded State with its destructor. ChildProcess
 * is a plainer child found on PATH, read a line at a time.
 */
#include "api/testing/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/testing/users.h"

namespace qm::api::testing {

namespace {

// The pointers point into `texts`, which must outlive the result and stay unresized. The trailing
// null ends the array, as execve requires.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void make_pipe(int fds[2]) {
  // O_CLOEXEC keeps stray pipe ends out of exec'd programs. The copies dup2 makes on 0, 1 and 2 do
  // not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

// A started child and the parent's ends of its pipes (-1 where none).
struct Started {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
};

Started start_process(const std::vector<std::string>& argv, const RunOptions& options) {
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);
  // With stdout going to a file, or meant to have no reader, the parent's read end goes unused.
  // Setting it to -1 keeps collect_output from polling it.
  if (options.stdout_reader_gone || options.stdout_file) {
    // Closed before the child exists: no reader is left at any time.
    ::close(out[0]);
    out[0] = -1;
  }
  // Arguments and NAME=value strings are built before fork, so the child does no allocation
  // between fork and exec.
  std::vector<std::string> args = argv;
  std::vector<std::string> env;
  for (const auto& [name, value] : options.env) env.push_back(fmt::format("{}={}", name, value));
  std::vector<char*> arg_ptrs = c_strings(args);
  std::vector<char*> env_ptrs = c_strings(env);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (options.stdin_file) {
      int file = ::open(options.stdin_file->c_str(), O_RDONLY);
      // 126 marks a setup failure in the child, apart from 127 when the exec itself fails.
      if (file < 0 || ::dup2(file, 0) < 0) ::_exit(126);
    } else {
      ::dup2(in[0], 0);
    }
    if (options.stdout_file) {
      // Without O_CREAT or O_TRUNC, the file must already exist and is written from its start
      // without being shortened.
      int file = ::open(options.stdout_file->c_str(), O_WRONLY);
      if (file < 0 || ::dup2(file, 1) < 0) ::_exit(126);
    } else {
      ::dup2(out[1], 1);
    }
    ::dup2(err[1], 2);
    // Run as another user, the program is started from a descriptor opened
    // while still root: that user may not reach the folder it was built in
    // (a checkout below a private folder).
    int program = -1;
    if (options.user) {
      program = ::open(arg_ptrs[0], O_PATH | O_CLOEXEC);
      if (program < 0 || !platform::testing::become_user(*options.user)) ::_exit(126);
    }
    if (options.working_dir && ::chdir(options.working_dir->c_str()) != 0) ::_exit(126);
    if (options.deadline_seconds) ::alarm(*options.deadline_seconds);  // kept across execve
    if (program >= 0) {
      ::fexecve(program, arg_ptrs.data(), env_ptrs.data());
    } else {
      ::execve(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
    }
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  // SIGPIPE is ignored just above, so writing to a child that has exited gives the parent a write
  // error instead of ending it.
  return {pid, in[1], out[0], err[0]};
}

// Writes the child's input and reads its output until both streams close;
// the child is not waited for.
RunResult collect_output(Started& child, const RunOptions& options) {
  std::size_t written = 0;
  // The conditional yields a temporary string either way. The const reference keeps it alive for
  // the whole function, and with stdin from a file it is empty.
  const std::string& input = options.stdin_file ? std::string() : options.stdin_text;
  // Once the input is written, the pipe is closed, or held open (not polled)
  // while the child runs.
  bool input_done = input.empty();
  if (input_done && !options.keep_stdin_open) {
    ::close(child.in);
    child.in = -1;
  }
  RunResult result;
  std::string* sinks[2] = {&result.out, &result.err};
  int fds[2] = {child.out, child.err};
  // The loop runs while either output is open or input remains to be written. A stdin held open
  // after its input is done does not keep it going.
  while (fds[0] >= 0 || fds[1] >= 0 || (child.in >= 0 && !input_done)) {
    pollfd polls[3];
    int count = 0;
    for (int fd : fds) {
      if (fd >= 0) polls[count++] = {fd, POLLIN, 0};
    }
    if (child.in >= 0 && !input_done) polls[count++] = {child.in, POLLOUT, 0};
    const bool holding = child.in >= 0 && input_done;
    // No timeout in general. Only while stdin is held open does the 60-second guard apply; when it
    // expires, stdin is closed and stdin_closed_by_guard is set.
    int ready = ::poll(polls, nfds_t(count), holding ? 60000 : -1);  // a guard against hanging, not a timing check
    if (ready < 0) {
      // EINTR is retried. Any other poll error ends collection with what has been read so far.
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      ::close(child.in);
      child.in = -1;
      result.stdin_closed_by_guard = true;
      continue;
    }
    for (int i = 0; i < count; ++i) {
      if (!polls[i].revents) continue;
      if (polls[i].fd == child.in) {
        // A partial write advances `written`. A write error ends the input and closes the pipe,
        // even under keep_stdin_open.
        ssize_t n = ::write(child.in, input.data() + written, input.size() - written);
        if (n > 0) written += std::size_t(n);
        if (n < 0 || written == input.size()) {
          input_done = true;
          if (n < 0 || !options.keep_stdin_open) {
            ::close(child.in);
            child.in = -1;
          }
        }
        continue;
      }
      int which = polls[i].fd == fds[0] ? 0 : 1;
      char buffer[65536];
      ssize_t n = ::read(fds[which], buffer, sizeof buffer);
      // End of file or a read error closes that stream. Once both are closed and no input remains,
      // the loop ends.
      if (n <= 0) {
        ::close(fds[which]);
        fds[which] = -1;
      } else {
        sinks[which]->append(buffer, std::size_t(n));
      }
    }
  }
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  child.out = child.err = -1;
  if (child.in >= 0) ::close(child.in);
  child.in = -1;
  return result;
}

// Waits for the child's end and reaps it: its exit status, or 128 + signal.
int exit_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> quillctl_argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{quillctl_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

RunOptions quillctl_options(RunOptions options) {
  // The child's environment is exactly options.env, so PATH is filled in when the caller gave
  // none.
  if (!options.env.count("PATH")) options.env["PATH"] = "/usr/bin:/bin";
  return with_sanitizer_options(std::move(options));
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options) {
  Started child = start_process(argv, options);
  RunResult result = collect_output(child, options);
  result.status = exit_status(child.pid);
  return result;
}

std::string quillctl_path() { return std::string(QM_BINARY_DIR) + "/src/cli/quillctl"; }

// Sanitizer settings from the test's own environment pass through, unless the run sets its own.
RunOptions with_sanitizer_options(RunOptions options) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (options.env.count(name)) continue;
    if (const char* value = std::getenv(name)) options.env[name] = value;
  }
  return options;
}

RunResult run_quillctl(const std::vector<std::string>& args, RunOptions options) {
  return run_process(quillctl_argv(args), quillctl_options(std::move(options)));
}

// Kept behind a pointer, so the thread's pointer stays valid when a BackgroundRun is moved.
struct BackgroundRun::State {
  pid_t pid = -1;
  std::thread thread;
  mutable std::mutex mutex;
  // Set, with the result, once the child is reaped: until then its process
  // id is still ours to signal.
  bool finished = false;
  RunResult result;
};

BackgroundRun::BackgroundRun(const std::vector<std::string>& argv, const RunOptions& options)
    : state_(std::make_unique<State>()) {
  Started child = start_process(argv, options);
  state_->pid = child.pid;
  // child and options are copied into the thread. It owns the pipe ends through its copy and does
  // not depend on the caller's options.
  state_->thread = std::thread([state = state_.get(), child, options]() mutable {
    RunResult result = collect_output(child, options);
    // The child has ended once it is waitable; it is reaped only under the
    // lock, so that the destructor never signals a process id set free.
    siginfo_t info{};
    // WNOWAIT waits for the exit but leaves the child unreaped, so its id stays valid until
    // exit_status reaps it under the lock.
    while (::waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    result.status = exit_status(child.pid);
    state->result = std::move(result);
    state->finished = true;
  });
}

BackgroundRun::BackgroundRun(BackgroundRun&& other) noexcept = default;

// A moved-from run has no state and does nothing. Otherwise a child not yet reaped is killed,
// which closes its pipes, so collect_output ends and the join returns.
BackgroundRun::~BackgroundRun() {
  if (!state_ || !state_->thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->finished) ::kill(state_->pid, SIGKILL);
  }
  state_->thread.join();
}

pid_t BackgroundRun::pid() const { return state_->pid; }

bool BackgroundRun::finished() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->finished;
}

RunResult BackgroundRun::wait() {
  // The first call joins. Later calls return the stored result again.
  if (state_->thread.joinable()) state_->thread.join();
  return state_->result;
}

BackgroundRun start_quillctl(const std::vector<std::string>& args, RunOptions options) {
  return BackgroundRun(quillctl_argv(args), quillctl_options(std::move(options)));
}

// execvp looks the program up on PATH. stderr stays shared with the parent.
ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int in[2], out[2];
  make_pipe(in);
  make_pipe(out);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs = c_strings(args);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execvp(arg_ptrs[0], arg_ptrs.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
}

// Closing the pipes first lets a child that reads to end of input finish. Then SIGTERM, and the
// child is reaped.
ChildProcess::~ChildProcess() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// Bytes past the first newline wait in pending_ for the next call. A line is returned without its
// newline. Only complete lines are returned; on end of output or a read error, the result is
// nothing.
std::optional<std::string> ChildProcess::read_line() {
  for (;;) {
    if (std::size_t nl = pending_.find('\n'); nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    char buffer[4096];
    ssize_t n = ::read(stdout_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, std::size_t(n));
  }
}

}  // namespace qm::api::testing
