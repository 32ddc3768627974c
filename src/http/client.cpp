#include "http/client.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "api/transport_error.h"
#include "core/error.h"
#include "core/printable_url.h"
#include "core/program.h"
#include "core/text.h"
#include "core/url.h"
#include "http/curl_library.h"
#include "http/exchange.h"
#include "http/redirect.h"
#include "http/support.h"

namespace qm::http {

using api::Request;
using api::Response;
using api::TransportError;
using api::TransportFailure;

namespace {

constexpr std::chrono::seconds kTotalTimeout{300};

// A handle exists only once libcurl is loaded.
struct CurlFree {
  void operator()(CURL* handle) const { curl_library().easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlFree>;

// A request that cannot be made: nothing is sent, and trying again would
// not help.
TransportError refused(std::string message, std::vector<std::string> causes = {}) {
  return TransportError(TransportFailure::Refused, std::move(message), std::move(causes));
}

// A header name is an HTTP token; a value holds no control character but the
// tab. Anything else would end the header line early (a line break in a value
// starts a header of its own), so such a request is refused unsent.
bool is_token_byte(unsigned char c) {
  static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         kMarks.find(char(c)) != std::string_view::npos;
}

std::optional<std::string> header_fault(std::string_view name, std::string_view value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_token_byte(c); })) {
    return "invalid HTTP header name";
  }
  for (unsigned char c : value) {
    if ((c < 32 && c != '\t') || c == 127) return "failed to parse header value";
  }
  return std::nullopt;
}

}  // namespace

struct HttpClient::State {
  std::optional<std::string> server;
  std::optional<std::string> token;
  CertList extra_ca_certs;
  ProxySettings proxies;
  platform::FileSystem* files = nullptr;
  CurlHandle shared;
  std::mutex shared_lock;
};

HttpClient::HttpClient() : state_(std::make_unique<State>()) {}
HttpClient::~HttpClient() = default;

std::string user_agent() { return fmt::format("{}/{}", core::kProgramName, core::kProgramVersion); }

std::shared_ptr<HttpClient> build_http_client(std::optional<std::string> server, std::optional<std::string> token,
                                              std::optional<std::string> ca_cert_path, const platform::System& system) {
  std::shared_ptr<HttpClient> client(new HttpClient());
  HttpClient::State& state = *client->state_;
  if (ca_cert_path) {
    std::string bytes =
        read_pem_file(*system.files, *ca_cert_path, fmt::format("reading the CA certificate {}", *ca_cert_path));
    state.extra_ca_certs = parse_pem_certificates(*ca_cert_path, bytes);
  }
  if (server) state.server = std::string(core::trim_trailing(*server, '/'));
  state.token = std::move(token);
  state.proxies = ProxySettings::from_environment(*system.env);
  state.files = system.files;
  return client;
}

std::optional<std::string> HttpClient::server_url() const { return state_->server; }

// Where the request goes, and whether the token goes with it: server calls
// need the server and the token; agent calls go to their own URL (else the
// server's) without the token.
HttpClient::Target HttpClient::target(const Request& request) const {
  const State& state = *state_;
  if (!request.agent_target) {
    if (!state.server) throw refused("no server: run `quillctl login --server URL`, or set QUILLCTL_SERVER");
    if (!state.token) throw refused("no API token: run `quillctl login`, or set QUILLCTL_TOKEN");
    return {*state.server, true};
  }
  if (request.agent_target->agent_url)
    return {std::string(core::trim_trailing(*request.agent_target->agent_url, '/')), false};
  if (state.server) return {*state.server, false};
  throw refused("no agent URL");
}

// The PEM text of the agent call's client identity: the certificate file
// followed by the key file, both checked to parse. Nothing for other calls.
std::optional<std::string> HttpClient::client_identity(const Request& request) const {
  if (!request.agent_target || !request.agent_target->client_identity) return std::nullopt;
  const api::ClientIdentity& identity = *request.agent_target->client_identity;
  std::string pem;
  for (const std::string* file : {&identity.cert_file, &identity.key_file}) {
    try {
      pem += read_pem_file(*state_->files, *file, fmt::format("reading {}", *file));
    } catch (const core::Error& error) {
      throw refused(error.message(), error.causes());
    }
  }
  const platform::OpenSslLibrary& ssl = openssl();
  BIO* bio = ssl.bio_new_mem_buf(pem.data(), int(pem.size()));
  X509* parsed_cert = ssl.pem_read_bio_x509(bio, nullptr, nullptr, nullptr);
  ssl.bio_free(bio);
  bio = ssl.bio_new_mem_buf(pem.data(), int(pem.size()));
  EVP_PKEY* parsed_key = ssl.pem_read_bio_private_key(bio, nullptr, nullptr, nullptr);
  ssl.bio_free(bio);
  bool valid = parsed_cert && parsed_key;
  ssl.x509_free(parsed_cert);
  ssl.evp_pkey_free(parsed_key);
  if (!valid) throw refused("invalid client identity", {openssl_error_text()});
  return pem;
}

// Every header the request would carry, the token's included, must fit in
// a header line. The token's own value is never part of the message.
void HttpClient::check_headers(const Request& request, const Target& target) const {
  std::optional<std::string> fault =
      target.send_token && state_->token ? header_fault("authorization", *state_->token) : std::nullopt;
  for (const auto& [name, value] : request.headers) {
    if (!fault) fault = header_fault(name, value);
  }
  if (fault)
    throw refused(
        fmt::format("{} {}", api::method_name(request.method), core::printable_url(target.base + request.path)),
        {*fault});
}

Response HttpClient::send(Request request) {
  State& state = *state_;
  const Target where = target(request);
  const std::optional<std::string> identity_pem = client_identity(request);
  check_headers(request, where);
  // libcurl is loaded here, by the first request that is made.
  const CurlLibrary& curl = curl_library();

  // A call with a client identity gets a handle of its own; the others
  // share the client's, made by the first of them, one at a time.
  CurlHandle own_handle;
  std::unique_lock<std::mutex> guard(state.shared_lock, std::defer_lock);
  CURL* handle = nullptr;
  if (identity_pem) {
    own_handle.reset(curl.easy_init());
    handle = own_handle.get();
  } else {
    guard.lock();
    if (!state.shared) state.shared.reset(curl.easy_init());
    handle = state.shared.get();
  }
  if (!handle) throw refused("cannot create the HTTP client");

  ExchangeSettings settings;
  settings.token = &state.token;
  settings.extra_ca_certs = &state.extra_ca_certs;
  settings.proxies = &state.proxies;
  settings.identity_pem = identity_pem ? &*identity_pem : nullptr;
  settings.deadline = std::chrono::steady_clock::now() + kTotalTimeout;
  settings.max_body_bytes = request.max_body_bytes.value_or(api::kMaxReplyBodyBytes);

  Hop hop{where.base + request.path, request.method, std::move(request.body), std::move(request.headers),
          where.send_token};
  std::optional<core::Url> first = core::parse_url(hop.url);
  const std::string origin = first ? origin_of(*first) : std::string();
  for (int redirects = 0;; ++redirects) {
    Response response = exchange(handle, hop, settings);
    std::optional<Hop> next =
        next_hop(hop, response.status, api::find_header(response.headers, "location"), origin, redirects);
    if (!next) return response;
    hop = std::move(*next);
  }
}

}  // namespace qm::http
