/*
 * Runs the built program against a TestServer with an environment of its own: HOME and the working
 * directory in a temporary directory, plus the server URL, a token and the test CA. run counts the
 * server's logged requests before the run and keeps only those logged after it. ProgramRun reads
 * method, path and body back from those JSON records.
 */
#include "api/testing/program_runs.h"

#include <iterator>
#include <utility>

namespace qm::api::testing {

std::vector<std::string> ProgramRun::request_lines() const {
  std::vector<std::string> lines;
  lines.reserve(requests.size());
  for (const core::Json& request : requests) {
    // The path in the record includes its query, as the scripted routes do.
    lines.push_back(request["method"].get<std::string>() + " " + request["path"].get<std::string>());
  }
  return lines;
}

// at() throws std::out_of_range for an index past this run's requests.
std::string ProgramRun::body(std::size_t index) const { return requests.at(index)["body"].get<std::string>(); }

RunOptions ProgramHome::options(const TestServer& server) const {
  RunOptions options;
  // Only these four variables; run_quillctl adds PATH and the sanitizer settings when they are
  // missing.
  options.env = {{"HOME", path().string()},
                 {"QUILLCTL_SERVER", server.url()},
                 {"QUILLCTL_TOKEN", token_},
                 {"QUILLCTL_CA_CERT", test_pki().ca_cert.string()}};
  options.working_dir = path();
  return options;
}

ProgramRun ProgramHome::run(const TestServer& server, const std::vector<std::string>& args) const {
  return run(server, args, options(server));
}

ProgramRun ProgramHome::run(const TestServer& server, const std::vector<std::string>& args, RunOptions options) const {
  // Everything logged after this count belongs to the run. Requests from an overlapping background
  // run land in this slice too.
  const std::size_t before = server.requests().size();
  ProgramRun run{run_quillctl(args, std::move(options)), {}};
  std::vector<core::Json> all = server.requests();
  run.requests.assign(std::next(all.begin(), static_cast<std::ptrdiff_t>(before)), all.end());
  return run;
}

BackgroundRun ProgramHome::start(const TestServer& server, const std::vector<std::string>& args) const {
  return start(server, args, options(server));
}

BackgroundRun ProgramHome::start(const TestServer&, const std::vector<std::string>& args, RunOptions options) const {
  // A deadline of 60 seconds unless the options give one. It becomes an alarm in the child, so a
  // stuck program is ended by SIGALRM.
  if (!options.deadline_seconds) options.deadline_seconds = 60;
  return start_quillctl(args, std::move(options));
}

}  // namespace qm::api::testing
