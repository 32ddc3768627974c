#include "api/testing/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace qm::api::testing {

namespace {

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void make_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options) {
  int in[2], out[2], err[2];
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);
  if (options.stdout_reader_gone || options.stdout_file) {
    // Closed before the child exists: no reader is left at any time.
    ::close(out[0]);
    out[0] = -1;
  }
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
      if (file < 0 || ::dup2(file, 0) < 0) ::_exit(126);
    } else {
      ::dup2(in[0], 0);
    }
    if (options.stdout_file) {
      int file = ::open(options.stdout_file->c_str(), O_WRONLY);
      if (file < 0 || ::dup2(file, 1) < 0) ::_exit(126);
    } else {
      ::dup2(out[1], 1);
    }
    ::dup2(err[1], 2);
    if (options.working_dir && ::chdir(options.working_dir->c_str()) != 0) ::_exit(126);
    if (options.deadline_seconds) ::alarm(*options.deadline_seconds);  // kept across execve
    ::execve(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  const std::string& input = options.stdin_file ? std::string() : options.stdin_text;
  // Once the input is written, the pipe is closed, or held open (not polled)
  // while the child runs.
  bool input_done = input.empty();
  if (input_done && !options.keep_stdin_open) {
    ::close(in[1]);
    in[1] = -1;
  }
  RunResult result;
  std::string* sinks[2] = {&result.out, &result.err};
  int fds[2] = {out[0], err[0]};
  while (fds[0] >= 0 || fds[1] >= 0 || (in[1] >= 0 && !input_done)) {
    pollfd polls[3];
    int count = 0;
    for (int fd : fds) {
      if (fd >= 0) polls[count++] = {fd, POLLIN, 0};
    }
    if (in[1] >= 0 && !input_done) polls[count++] = {in[1], POLLOUT, 0};
    const bool holding = in[1] >= 0 && input_done;
    int ready = ::poll(polls, nfds_t(count), holding ? 60000 : -1);  // a guard against hanging, not a timing check
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      ::close(in[1]);
      in[1] = -1;
      result.stdin_closed_by_guard = true;
      continue;
    }
    for (int i = 0; i < count; ++i) {
      if (!polls[i].revents) continue;
      if (polls[i].fd == in[1]) {
        ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
        if (n > 0) written += std::size_t(n);
        if (n < 0 || written == input.size()) {
          input_done = true;
          if (n < 0 || !options.keep_stdin_open) {
            ::close(in[1]);
            in[1] = -1;
          }
        }
        continue;
      }
      int which = polls[i].fd == fds[0] ? 0 : 1;
      char buffer[65536];
      ssize_t n = ::read(fds[which], buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[which]);
        fds[which] = -1;
      } else {
        sinks[which]->append(buffer, std::size_t(n));
      }
    }
  }
  if (in[1] >= 0) ::close(in[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string quillctl_path() { return std::string(QM_BINARY_DIR) + "/src/cli/quillctl"; }

RunOptions with_sanitizer_options(RunOptions options) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (options.env.count(name)) continue;
    if (const char* value = std::getenv(name)) options.env[name] = value;
  }
  return options;
}

RunResult run_quillctl(const std::vector<std::string>& args, RunOptions options) {
  std::vector<std::string> argv{quillctl_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  if (!options.env.count("PATH")) options.env["PATH"] = "/usr/bin:/bin";
  return run_process(argv, with_sanitizer_options(std::move(options)));
}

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
