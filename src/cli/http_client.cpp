/*
 * Sends API and agent requests over libcurl, following redirects itself instead of letting curl do
 * it. build_http_client loads any extra CA certificates, trims the server URL, reads proxy
 * settings from the environment and creates one shared curl handle kept in State. send picks the
 * base URL and decides whether the token goes along, checks every header before sending, then
 * loops: perform runs exactly one exchange on a freshly reset handle, and send inspects the reply
 * for a redirect. Requests with a client identity get their own handle; all others lock the shared
 * handle for the whole chain. One deadline covers every hop.
 */
#include "cli/http_client.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "cli/http_support.h"
#include "cli/version.h"
#include "core/error.h"

namespace qm::cli {

using api::HeaderList;
using api::HttpMethod;
using api::Request;
using api::Response;

using http::CertList;
using http::lower;
using http::openssl_error_text;
using http::parse_pem_certificates;
using http::parse_url;
using http::ProxySettings;
using http::read_pem_file;
using http::trim_trailing_slashes;
using http::UrlParts;

namespace {

// A single deadline covers a whole send, including every redirect hop; each hop gets whatever time
// remains.
constexpr std::chrono::seconds kTotalTimeout{300};
// Up to ten redirects are followed; a redirect in the eleventh reply is an error.
constexpr int kMaxRedirects = 10;

struct CurlFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlFree>;

// curl_global_init must run before any handle exists and only once; call_once keeps it to once
// even if several threads call this.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl calls this with the TLS context before the handshake; the extra certificates are added to
// the store that already holds the default trust anchors.
CURLcode add_extra_anchors(CURL*, void* ssl_ctx, void* user) {
  const CertList* certs = static_cast<const CertList*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (const auto& cert : *certs) X509_STORE_add_cert(store, cert.get());
  ERR_clear_error();  // a certificate that is already there is no failure
  return CURLE_OK;
}

// Collects one reply across curl's callbacks; headers_done is set once the blank line after the
// headers has been seen.
struct Exchange {
  Response response;
  bool headers_done = false;
};

// Appends every chunk, with no size limit here, and returns the full count so curl does not treat
// the write as failed.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Exchange*>(user)->response.body.append(data, size * count);
  return size * count;
}

bool is_header_value_byte(unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); }

// Called once per header line, and status lines arrive for every reply curl reads, interim ones
// included.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A new status line starts a new header block, so only the headers of the last reply are kept.
  if (line.substr(0, 5) == "HTTP/") {
    exchange->response.headers.clear();
    exchange->headers_done = false;
    return size * count;
  }
  if (line.empty()) {
    exchange->headers_done = true;
    return size * count;
  }
  std::size_t colon = line.find(':');
  // Lines without a colon are skipped.
  if (colon == std::string_view::npos) return size * count;
  // Names are stored lowercased, so a lookup such as "location" matches whatever case the server
  // used.
  std::string name = lower(std::string(line.substr(0, colon)));
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  bool visible = true;
  for (unsigned char c : value) visible = visible && is_header_value_byte(c);
  // A value with a control or non-ASCII byte is kept as an empty string, while its name is kept as
  // is.
  exchange->response.headers.emplace_back(std::move(name), visible ? std::string(value) : std::string());
  return size * count;
}

struct CurlSlist {
  curl_slist* list = nullptr;
  ~CurlSlist() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// Only these statuses are followed; any other reply, 304 included, goes back to the caller as it
// is.
bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool header_is(std::string_view name, std::string_view wanted) { return lower(std::string(name)) == wanted; }

// A header name is an HTTP token; a value holds no control character but the
// tab. Anything else would end the header line early (a line break in a value
// starts a header of its own), so such a request is refused unsent.
bool is_token_byte(unsigned char c) {
  static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         kMarks.find(char(c)) != std::string_view::npos;
}

// Returns the reason for refusing a header, or nullopt if the header is acceptable; DEL counts as
// a control byte.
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

// Shared by all sends from one client; shared_lock guards the single reused handle, and `files` is
// used for reading client identity files.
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

// Gives "<program>/<version>", for example quillctl/1.0.0-rc.4.
std::string user_agent() { return fmt::format("{}/{}", kProgramName, kVersion); }

std::shared_ptr<HttpClient> build_http_client(std::optional<std::string> server, std::optional<std::string> token,
                                              std::optional<std::string> ca_cert_path, const platform::System& system) {
  global_init();
  std::shared_ptr<HttpClient> client(new HttpClient());
  HttpClient::State& state = *client->state_;
  if (ca_cert_path) {
    std::string bytes =
        read_pem_file(*system.files, *ca_cert_path, fmt::format("reading the CA certificate {}", *ca_cert_path));
    state.extra_ca_certs = parse_pem_certificates(*ca_cert_path, bytes);
  }
  if (server) state.server = trim_trailing_slashes(std::move(*server));
  state.token = std::move(token);
  // Proxy settings are read once here and reused for every request.
  state.proxies = ProxySettings::from_environment(*system.env);
  state.files = system.files;
  state.shared.reset(curl_easy_init());
  if (!state.shared) throw core::Error("cannot create the HTTP client");
  return client;
}

std::optional<std::string> HttpClient::server_url() const { return state_->server; }

namespace {

// One request in a redirect chain; send changes the method, body, headers and send_token between
// hops.
struct Hop {
  std::string url;
  HttpMethod method;
  std::optional<std::string> body;
  HeaderList headers;
  bool send_token;
};

// Sends one request without following redirects; the reply or an error
// naming the method and URL.
Response perform(CURL* handle, const Hop& hop, const std::optional<std::string>& token, const CertList& extra_ca,
                 const ProxySettings& proxies, const std::string* identity_pem,
                 std::chrono::steady_clock::time_point deadline, const std::string& scheme) {
  // The handle is reused across hops and sends, so every option set last time is cleared;
  // curl_easy_reset keeps open connections and caches.
  curl_easy_reset(handle);
  Exchange exchange;
  char error_text[CURL_ERROR_SIZE] = {};
  auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // The timeout is kept at 1 ms or more, because in curl a value of 0 means no timeout at all.
  if (remaining.count() < 1) remaining = std::chrono::milliseconds(1);

  const std::string url = http::normalize_url_text(hop.url);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent().c_str());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(remaining.count()));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // curl must not follow redirects itself; send does so, so that it can strip credentials and
  // change the method.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  const std::string& proxy = scheme == "https" ? proxies.https : proxies.http;
  // When the setting is empty, curl uses no proxy and does not consult proxy variables itself, so
  // ProxySettings alone decides.
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  if (!proxies.no_proxy.empty()) curl_easy_setopt(handle, CURLOPT_NOPROXY, proxies.no_proxy.c_str());
  if (!extra_ca.empty()) {
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, add_extra_anchors);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, const_cast<CertList*>(&extra_ca));
  }
  if (identity_pem) {
    // CURL_BLOB_COPY makes curl keep its own copy, so the blob on the stack may go; the same PEM
    // holds both the certificate and the key.
    curl_blob blob{const_cast<char*>(identity_pem->data()), identity_pem->size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_SSLCERT_BLOB, &blob);
    curl_easy_setopt(handle, CURLOPT_SSLCERTTYPE, "PEM");
    curl_easy_setopt(handle, CURLOPT_SSLKEY_BLOB, &blob);
    curl_easy_setopt(handle, CURLOPT_SSLKEYTYPE, "PEM");
  }

  switch (hop.method) {
    case HttpMethod::Get:
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::Post:
      curl_easy_setopt(handle, CURLOPT_POST, 1L);
      break;
    default:
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(api::method_name(hop.method)).c_str());
      break;
  }
  if (hop.body) {
    // POSTFIELDS would switch the request to POST, so a GET with a body forces the GET method
    // line.
    if (hop.method == HttpMethod::Get) curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(hop.body->size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, hop.body->data());
  } else if (hop.method == HttpMethod::Post) {
    // An explicit empty body for a POST, so curl sends zero bytes instead of reading the body
    // through its read callback.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
  }

  CurlSlist headers;
  // The token goes in its own header line; the transport never turns on
  // curl's verbose output, so it is not shown anywhere.
  if (hop.send_token && token) headers.add("Authorization: Bearer " + *token);
  // For curl, "Name;" sends a header with an empty value, whereas "Name:" would remove it.
  for (const auto& [name, value] : hop.headers) headers.add(value.empty() ? name + ";" : name + ": " + value);
  // curl would add these on its own; the transport sends the request's
  // headers and no content type of its own.
  headers.add("Expect:");
  if (!api::find_header(hop.headers, "content-type")) headers.add("Content-Type:");
  // curl keeps the list pointer, so `headers` must live until perform returns.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);

  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);

  CURLcode code = curl_easy_perform(handle);
  // curl's error buffer holds the more detailed text whenever it is filled.
  std::string cause = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Forget the buffer and the header list, which die with this frame.
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  if (code != CURLE_OK) {
    // Once the status and headers are in, a failure is one of reading the body.
    if (exchange.headers_done && status != 0) throw core::Error(cause);
    throw core::Error(fmt::format("{} {}", api::method_name(hop.method), hop.url), {cause});
  }
  exchange.response.status = static_cast<std::uint16_t>(status);
  return std::move(exchange.response);
}

}  // namespace

// API requests need both server and token and carry the token; agent-target requests use
// agent_url, or the server if there is none, and never send the token.
Response HttpClient::send(Request request) {
  State& state = *state_;
  std::string base;
  bool send_token = false;
  if (!request.agent_target) {
    if (!state.server) throw core::Error("no server: run `quillctl login --server URL`, or set QUILLCTL_SERVER");
    if (!state.token) throw core::Error("no API token: run `quillctl login`, or set QUILLCTL_TOKEN");
    base = *state.server;
    send_token = true;
  } else {
    if (request.agent_target->agent_url) {
      base = *request.agent_target->agent_url;
    } else if (state.server) {
      base = *state.server;
    } else {
      throw core::Error("no agent URL");
    }
    base = trim_trailing_slashes(std::move(base));
  }

  std::optional<std::string> identity_pem;
  CurlHandle own_handle;
  // The client identity files are read and checked on every send, and such a request gets its own
  // handle, so it takes no lock.
  if (request.agent_target && request.agent_target->client_identity) {
    const api::ClientIdentity& identity = *request.agent_target->client_identity;
    std::string cert = read_pem_file(*state.files, identity.cert_file, fmt::format("reading {}", identity.cert_file));
    std::string key = read_pem_file(*state.files, identity.key_file, fmt::format("reading {}", identity.key_file));
    identity_pem = cert + key;
    // Each PEM read consumes its BIO, so the key gets a fresh BIO that scans the concatenated text
    // from the start.
    BIO* bio = BIO_new_mem_buf(identity_pem->data(), int(identity_pem->size()));
    X509* parsed_cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    bio = BIO_new_mem_buf(identity_pem->data(), int(identity_pem->size()));
    EVP_PKEY* parsed_key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    bool valid = parsed_cert && parsed_key;
    X509_free(parsed_cert);
    EVP_PKEY_free(parsed_key);
    if (!valid) throw core::Error("invalid client identity", {openssl_error_text()});
    own_handle.reset(curl_easy_init());
    if (!own_handle) throw core::Error("cannot create the HTTP client");
  }

  // The lock is taken only for the shared handle and is held until send returns, so such sends run
  // one at a time, redirects included.
  std::unique_lock<std::mutex> guard(state.shared_lock, std::defer_lock);
  CURL* handle = own_handle.get();
  if (!handle) {
    guard.lock();
    handle = state.shared.get();
  }

  const auto deadline = std::chrono::steady_clock::now() + kTotalTimeout;
  {
    // The token's own value is never part of the message.
    std::optional<std::string> fault = send_token && state.token ? header_fault("authorization", *state.token)
                                                                 : std::nullopt;
    for (const auto& [name, value] : request.headers) {
      if (!fault) fault = header_fault(name, value);
    }
    if (fault) {
      throw core::Error(fmt::format("{} {}{}", api::method_name(request.method), base, request.path), {*fault});
    }
  }
  Hop hop{base + request.path, request.method, std::move(request.body), std::move(request.headers), send_token};
  // Later hops are compared with the first URL's origin; the scheme is used to choose the proxy
  // and to refuse a downgrade.
  std::optional<UrlParts> first = parse_url(http::normalize_url_text(hop.url), nullptr);
  const std::string first_origin = first ? first->origin : std::string();
  std::string scheme = first ? first->scheme : std::string();
  for (int redirects = 0;; ++redirects) {
    Response response = perform(handle, hop, state.token, state.extra_ca_certs, state.proxies,
                                identity_pem ? &*identity_pem : nullptr, deadline, scheme);
    std::optional<std::string> location = api::find_header(response.headers, "location");
    // A redirect status without a Location header is returned as an ordinary reply.
    if (!is_redirect(response.status) || !location) return response;
    const std::string context = fmt::format("{} {}", api::method_name(hop.method), hop.url);
    if (redirects == kMaxRedirects) throw core::Error(context, {"too many redirects"});
    const std::string current_url = http::normalize_url_text(hop.url);
    // A relative Location is resolved against the URL of the current hop.
    std::optional<UrlParts> next = parse_url(http::normalize_url_text(*location), &current_url);
    if (!next || (next->scheme != "http" && next->scheme != "https")) {
      throw core::Error(context, {fmt::format("invalid redirect location {}", *location)});
    }
    if (scheme == "https" && next->scheme == "http") {
      throw core::Error(context, {fmt::format("refused a redirect from https to http ({})", next->url)});
    }
    // Credentials stay with the origin they were meant for.
    if (next->origin != first_origin) {
      // The comparison is always with the first origin, and stripped credentials are never
      // restored: in a chain A to B to A, the last hop to A goes without the token.
      hop.send_token = false;
      std::erase_if(hop.headers, [](const auto& header) {
        return header_is(header.first, "authorization") || header_is(header.first, "cookie") ||
               header_is(header.first, "proxy-authorization");
      });
    }
    // A 303 always becomes a GET without a body; a 301 or 302 does so only after a POST; a 307 or
    // 308 keeps the method and body.
    bool to_get = response.status == 303 ||
                  ((response.status == 301 || response.status == 302) && hop.method == HttpMethod::Post);
    if (to_get) {
      hop.method = HttpMethod::Get;
      hop.body.reset();
      std::erase_if(hop.headers, [](const auto& header) {
        return header_is(header.first, "content-type") || header_is(header.first, "content-length") ||
               header_is(header.first, "content-encoding");
      });
    }
    hop.url = next->url;
    scheme = next->scheme;
  }
}

}  // namespace qm::cli
