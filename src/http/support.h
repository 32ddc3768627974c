#pragma once
// What the HTTP transport needs besides libcurl itself: OpenSSL,
// certificates from PEM files and the proxy variables.
#include <memory>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/openssl_library.h"

namespace qm::http {

// The process's OpenSSL (platform/openssl_library.h), loaded by the first
// call; when it cannot be loaded, api::TransportError of kind Unavailable with
// the loader's message.
const platform::OpenSslLibrary& openssl();

// A certificate exists only once OpenSSL is loaded.
struct X509Free {
  void operator()(X509* cert) const { platform::openssl_library().x509_free(cert); }
};
using CertList = std::vector<std::unique_ptr<X509, X509Free>>;

// The text of OpenSSL's oldest queued error (the queue is emptied).
std::string openssl_error_text();
// Every CERTIFICATE block of a PEM bundle; text outside blocks is ignored.
// Throws "{path} holds no PEM certificate" for a cut or damaged block.
CertList parse_pem_certificates(const std::string& path, const std::string& bytes);
// Certificates and keys are small; a file past this is no PEM file of ours
// and is refused instead of filling memory.
inline constexpr std::size_t kMaxPemFileBytes = std::size_t{1024} * 1024;

// The whole file, at most kMaxPemFileBytes, when it is a regular file (a
// FIFO or a device such as /dev/zero is refused before any read); a failure
// is `message` with the system's error, or "not a regular file", as cause.
std::string read_pem_file(platform::FileSystem& files, const std::string& path, const std::string& message);

// The proxy variables, upper-case form first, read once per client; an
// empty value counts as unset.
struct ProxySettings {
  std::string http;
  std::string https;
  std::string no_proxy;
  static ProxySettings from_environment(const platform::Environment& env);
};

}  // namespace qm::http
