// The "retry-after" header of a throttled or unavailable reply, from
// arbitrary bytes: the first byte picks the status (429 or 503) and the
// spelling of the header's name, the rest, split at NUL, are its values.
// The senders wait once and then take the next reply; the wait is the
// first value's whole seconds (a plain decimal number, "+" allowed before
// it) up to 10, and 1 second for any other value.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/request.h"
#include "api/senders.h"
#include "platform/time.h"

namespace {

using std::chrono::milliseconds;

class OneRetry : public qm::api::ApiTransport {
 public:
  explicit OneRetry(qm::api::Response first) : first_(std::move(first)) {}
  std::optional<std::string> server_url() const override { return std::nullopt; }
  qm::api::Response send(qm::api::Request) override {
    if (++sent_ == 1) return first_;
    return qm::api::Response{200, {}, "{}", {}};
  }
  int sent() const { return sent_; }

 private:
  qm::api::Response first_;
  int sent_ = 0;
};

class Waits : public qm::platform::Sleeper {
 public:
  void sleep(milliseconds duration) override { waits.push_back(duration); }
  std::vector<milliseconds> waits;
};

// The documented reading, digit by digit.
std::chrono::seconds expected_wait(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::chrono::seconds(1);
  std::uint64_t seconds = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::chrono::seconds(1);
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (seconds > (UINT64_MAX - digit) / 10) return std::chrono::seconds(1);  // beyond 64 bits
    seconds = seconds * 10 + digit;
  }
  return std::chrono::seconds(seconds < 10 ? seconds : 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::string_view kNames[] = {"retry-after", "Retry-After", "RETRY-AFTER", "retry-aftex"};
  const std::string_view name = kNames[(data[0] >> 1) % 4];
  qm::api::Response reply;
  reply.status = (data[0] & 1) ? 503 : 429;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> values;
  std::size_t start = 0;
  for (std::size_t end; (end = rest.find('\0', start)) != std::string_view::npos; start = end + 1) {
    values.push_back(rest.substr(start, end - start));
  }
  values.push_back(rest.substr(start));
  for (std::string_view value : values) reply.headers.emplace_back(std::string(name), std::string(value));

  OneRetry transport(reply);
  Waits sleeper;
  const qm::api::Response last =
      qm::api::send_with_retries({transport, sleeper}, qm::api::new_request(qm::api::HttpMethod::Get, "/x"));
  if (last.status != 200 || transport.sent() != 2 || sleeper.waits.size() != 1) std::abort();
  const std::chrono::seconds expected = name == "retry-aftex" ? std::chrono::seconds(1) : expected_wait(values[0]);
  if (sleeper.waits[0] != expected) std::abort();
  return 0;
}
