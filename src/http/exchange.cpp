#include "http/exchange.h"

#include <fmt/format.h>

#include "core/printable_url.h"
#include "core/text.h"
#include "core/url.h"
#include "http/client.h"
#include "http/curl_library.h"

namespace qm::http {

using api::HttpMethod;
using api::Response;
using api::TransportError;
using api::TransportFailure;

namespace {

// The certificates were read with OpenSSL, so it is loaded; libcurl's TLS
// context comes from the same libssl (platform/openssl_library.h).
CURLcode add_extra_anchors(CURL*, void* ssl_ctx, void* user) {
  const platform::OpenSslLibrary& ssl = platform::openssl_library();
  const CertList* certs = static_cast<const CertList*>(user);
  X509_STORE* store = ssl.ssl_ctx_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (const auto& cert : *certs) ssl.x509_store_add_cert(store, cert.get());
  ssl.err_clear_error();  // a certificate that is already there is no failure
  return CURLE_OK;
}

struct Collected {
  Response response;
  std::size_t max_body_bytes = 0;
  bool headers_done = false;
  bool too_large = false;
};

// A body past the limit stops the transfer (libcurl fails it with a write
// error), so an endless or huge reply never fills memory.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* collected = static_cast<Collected*>(user);
  const std::size_t bytes = size * count;
  if (bytes > collected->max_body_bytes - collected->response.body.size()) {
    collected->too_large = true;
    return 0;
  }
  collected->response.body.append(data, bytes);
  return bytes;
}

bool is_header_value_byte(unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); }

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* collected = static_cast<Collected*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    collected->response.headers.clear();
    collected->headers_done = false;
    return size * count;
  }
  if (line.empty()) {
    collected->headers_done = true;
    return size * count;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string name = core::ascii_lower(line.substr(0, colon));
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  bool visible = true;
  for (unsigned char c : value) visible = visible && is_header_value_byte(c);
  collected->response.headers.emplace_back(std::move(name), visible ? std::string(value) : std::string());
  return size * count;
}

// libcurl refuses a reply header line longer than it holds (100 KiB) with
// CURLE_OUT_OF_MEMORY ("Out of memory"); later versions say
// CURLE_TOO_LARGE (100), which the headers the program is built with do
// not name.
bool is_header_overflow(CURLcode code) {
  constexpr int kCurleTooLarge = 100;
  return code == CURLE_OUT_OF_MEMORY || int(code) == kCurleTooLarge;
}

struct CurlSlist {
  const CurlLibrary& curl;
  curl_slist* list = nullptr;
  ~CurlSlist() { curl.slist_free_all(list); }
  void add(const std::string& line) { list = curl.slist_append(list, line.c_str()); }
};

void set_method_and_body(const CurlLibrary& curl, CURL* handle, const Hop& hop) {
  switch (hop.method) {
    case HttpMethod::Get: curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L); break;
    case HttpMethod::Post: curl.easy_setopt(handle, CURLOPT_POST, 1L); break;
    default: curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(api::method_name(hop.method)).c_str()); break;
  }
  if (hop.body) {
    if (hop.method == HttpMethod::Get) curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
    curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(hop.body->size()));
    curl.easy_setopt(handle, CURLOPT_POSTFIELDS, hop.body->data());
  } else if (hop.method == HttpMethod::Post) {
    curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    curl.easy_setopt(handle, CURLOPT_POSTFIELDS, "");
  }
}

}  // namespace

TransportFailure failure_kind(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_FAILED_INIT:
    case CURLE_URL_MALFORMAT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_BAD_FUNCTION_ARGUMENT: return TransportFailure::Refused;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return TransportFailure::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT: return TransportFailure::Tls;
    case CURLE_OPERATION_TIMEDOUT: return TransportFailure::Timeout;
    case CURLE_FILESIZE_EXCEEDED: return TransportFailure::TooLarge;
    default: return TransportFailure::Http;
  }
}

Response exchange(CURL* handle, const Hop& hop, const ExchangeSettings& settings) {
  const CurlLibrary& curl = curl_library();
  curl.easy_reset(handle);
  Collected collected;
  collected.max_body_bytes = settings.max_body_bytes;
  char error_text[CURL_ERROR_SIZE] = {};
  auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(settings.deadline - std::chrono::steady_clock::now());
  if (remaining.count() < 1) remaining = std::chrono::milliseconds(1);

  // libcurl gets the URL as the transport read it: the authority as written
  // (so the Host header keeps the user's letters), every other part as the
  // URL standard writes it. libcurl reads that authority as core/url.h does,
  // or refuses it: it connects where the redirect rule and the origin checks
  // think it does.
  const std::string context = fmt::format("{} {}", api::method_name(hop.method), core::printable_url(hop.url));
  const std::optional<core::Url> target = core::parse_url(hop.url);
  if (!target) {
    // libcurl's own failure for a URL it cannot read, raised before it sees one.
    throw TransportError(failure_kind(CURLE_URL_MALFORMAT), context, {curl.easy_strerror(CURLE_URL_MALFORMAT)});
  }
  const std::string url = core::serialize_url_as_written(*target);
  curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl.easy_setopt(handle, CURLOPT_USERAGENT, user_agent().c_str());
  curl.easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(remaining.count()));
  curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  // A declared length past the limit stops the exchange at the headers.
  curl.easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(settings.max_body_bytes));
  const std::string& proxy = target->scheme == "https" ? settings.proxies->https : settings.proxies->http;
  curl.easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  if (!settings.proxies->no_proxy.empty())
    curl.easy_setopt(handle, CURLOPT_NOPROXY, settings.proxies->no_proxy.c_str());
  if (!settings.extra_ca_certs->empty()) {
    curl.easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, add_extra_anchors);
    curl.easy_setopt(handle, CURLOPT_SSL_CTX_DATA, const_cast<CertList*>(settings.extra_ca_certs));
  }
  if (const std::string* identity = settings.identity_pem) {
    curl_blob blob{const_cast<char*>(identity->data()), identity->size(), CURL_BLOB_COPY};
    curl.easy_setopt(handle, CURLOPT_SSLCERT_BLOB, &blob);
    curl.easy_setopt(handle, CURLOPT_SSLCERTTYPE, "PEM");
    curl.easy_setopt(handle, CURLOPT_SSLKEY_BLOB, &blob);
    curl.easy_setopt(handle, CURLOPT_SSLKEYTYPE, "PEM");
  }
  set_method_and_body(curl, handle, hop);

  CurlSlist headers{curl};
  // The token goes in its own header line; the transport never turns on
  // curl's verbose output, so it is not shown anywhere.
  if (hop.send_token && *settings.token) headers.add("Authorization: Bearer " + **settings.token);
  for (const auto& [name, value] : hop.headers) {
    // "Name;" is how curl is told to send a header with an empty value.
    std::string line = name;
    if (value.empty()) {
      line += ';';
    } else {
      line += ": ";
      line += value;
    }
    headers.add(line);
  }
  // curl would add these on its own; the transport sends the request's
  // headers and no content type of its own.
  headers.add("Expect:");
  if (!api::find_header(hop.headers, "content-type")) headers.add("Content-Type:");
  curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);

  curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl.easy_setopt(handle, CURLOPT_WRITEDATA, &collected);
  curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl.easy_setopt(handle, CURLOPT_HEADERDATA, &collected);

  CURLcode code = curl.easy_perform(handle);
  std::string cause = error_text[0] ? std::string(error_text) : std::string(curl.easy_strerror(code));
  long status = 0;
  curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Forget the buffer and the header list, which die with this frame.
  curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl.easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  if (collected.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    throw TransportError(TransportFailure::TooLarge, context,
                         {fmt::format("the reply body is larger than {} bytes", settings.max_body_bytes)});
  }
  if (code != CURLE_OK) {
    if (!collected.headers_done && is_header_overflow(code)) cause = "the server's reply headers are too large";
    throw TransportError(failure_kind(code), context, {cause});
  }
  collected.response.status = static_cast<std::uint16_t>(status);
  collected.response.url = url;
  return std::move(collected.response);
}

}  // namespace qm::http
