/*
 * Wraps the process's OpenSSL for the HTTP transport and builds certificate and proxy settings on
 * top of it. openssl() turns a load failure into an api::TransportError, and the PEM parser and
 * error-text helper both reach OpenSSL through it. parse_pem_certificates finds each BEGIN/END
 * CERTIFICATE pair in the text, passes that block to OpenSSL through a memory BIO and collects
 * owning pointers. read_pem_file caps reads at kMaxPemFileBytes, and ProxySettings picks each
 * proxy variable by a fixed order of names.
 */
#include "http/support.h"

#include <cerrno>

#include <fmt/format.h>

#include "api/transport_error.h"
#include "core/error.h"

namespace qm::http {

const platform::OpenSslLibrary& openssl() {
  try {
    return platform::openssl_library();
  } catch (const core::Error& error) {
    // The loader's core::Error is rethrown with its message and causes, so callers of the
    // transport handle a single error type.
    throw api::TransportError(api::TransportFailure::Unavailable, error.message(), error.causes());
  }
}

std::string openssl_error_text() {
  const platform::OpenSslLibrary& ssl = openssl();
  unsigned long code = ssl.err_get_error();
  // Clearing after the read leaves the queue empty, so a later call cannot report an error left
  // over from this one.
  ssl.err_clear_error();
  if (code == 0) return "no PEM data";
  char buffer[256];
  // err_error_string_n writes at most sizeof buffer bytes, terminator included, so a long text is
  // cut rather than overrunning.
  ssl.err_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

CertList parse_pem_certificates(const std::string& path, const std::string& bytes) {
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  CertList certs;
  const platform::OpenSslLibrary* ssl = nullptr;
  std::size_t pos = 0;
  while ((pos = bytes.find(kBegin, pos)) != std::string::npos) {
    std::size_t end = bytes.find(kEnd, pos + kBegin.size());
    if (end == std::string::npos) {
      throw core::Error(fmt::format("{} holds no PEM certificate", path),
                        {fmt::format("section end \"{}\" missing", kEnd)});
    }
    end += kEnd.size();
    // The substring ends right at the END marker; the newline gives the block a final line break.
    std::string block = bytes.substr(pos, end - pos) + "\n";
    // OpenSSL is loaded only once a first BEGIN marker is found, so text without one returns an
    // empty list without loading it.
    if (!ssl) ssl = &openssl();
    BIO* bio = ssl->bio_new_mem_buf(block.data(), int(block.size()));
    X509* cert = bio ? ssl->pem_read_bio_x509(bio, nullptr, nullptr, nullptr) : nullptr;
    ssl->bio_free(bio);
    if (!cert) throw core::Error(fmt::format("{} holds no PEM certificate", path), {openssl_error_text()});
    certs.emplace_back(cert);
    // The search resumes after this block's END marker; text between blocks is skipped.
    pos = end;
  }
  return certs;
}

std::string read_pem_file(platform::FileSystem& files, const std::string& path, const std::string& message) {
  try {
    return files.read_file(path, kMaxPemFileBytes);
  } catch (const core::Error& error) {
    // The read failure's whole chain becomes the only cause under the caller's message.
    throw core::Error(message, {error.chain()});
  }
}

ProxySettings ProxySettings::from_environment(const platform::Environment& env) {
  // Returns the first name whose value is non-empty, else an empty string. Example: with
  // HTTPS_PROXY and https_proxy unset and ALL_PROXY set, https takes the ALL_PROXY value.
  auto first = [&env](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (std::optional<std::string> value = platform::non_empty(env, name)) return *value;
    }
    return std::string();
  };
  ProxySettings settings;
  settings.http = first({"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"});
  settings.https = first({"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"});
  settings.no_proxy = first({"NO_PROXY", "no_proxy"});
  return settings;
}

}  // namespace qm::http
