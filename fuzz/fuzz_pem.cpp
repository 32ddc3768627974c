// Feeds arbitrary bytes to the reader of CA certificate files (the
// --ca-cert and QUILLCTL_CA_CERT files of the transport and of login). It
// must give a list of certificates or fail with "{path} holds no PEM
// certificate: {why}", never crash, and:
// - bytes without a certificate block give no certificate and no failure;
// - it gives at most one certificate per block;
// - every certificate it gives reads again from its own PEM form as the same
//   certificate, and the bytes of those forms, read as a file, give the same
//   list.
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.h"
#include "http/support.h"

namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kPath = "/etc/quillctl/ca.pem";

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio || PEM_write_bio_X509(bio, cert) != 1) std::abort();
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, std::size_t(size));
  BIO_free(bio);
  return pem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  qm::http::CertList certs;
  try {
    certs = qm::http::parse_pem_certificates(std::string(kPath), bytes);
  } catch (const qm::core::Error& error) {
    const std::string expected = std::string(kPath) + " holds no PEM certificate";
    if (error.message() != expected || error.causes().size() != 1) std::abort();
    if (bytes.find(kBegin) == std::string::npos) std::abort();
    return 0;
  }
  if (certs.size() > count_of(bytes, kBegin)) std::abort();
  std::string again;
  for (const auto& cert : certs) {
    if (!cert) std::abort();
    const std::string pem = pem_of(cert.get());
    qm::http::CertList one = qm::http::parse_pem_certificates(std::string(kPath), pem);
    if (one.size() != 1 || X509_cmp(one[0].get(), cert.get()) != 0) std::abort();
    again += pem;
  }
  qm::http::CertList reread = qm::http::parse_pem_certificates(std::string(kPath), again);
  if (reread.size() != certs.size()) std::abort();
  for (std::size_t i = 0; i < certs.size(); ++i) {
    if (X509_cmp(reread[i].get(), certs[i].get()) != 0) std::abort();
  }
  return 0;
}
