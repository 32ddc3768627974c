#pragma once
// OpenSSL (libcrypto and libssl), loaded the first time the program needs it.
//
// The program calls a dozen functions of OpenSSL: the HTTPS transport reads
// PEM certificates and keys and adds certificates to the store of libcurl's
// TLS context (src/http), and the WebAssembly host names modules by their
// SHA-256 (src/wasm/module_id.h). Linked, the two libraries would be mapped,
// relocated and bound (thousands of symbols) by every run of the program,
// `--version` included. The first call of `openssl_library()` opens
// "libcrypto.so.3" and "libssl.so.3" (Debian's libssl3) with dlopen,
// RTLD_NOW | RTLD_LOCAL, and resolves the functions into one table; that
// happens once per process, under the guard of a function-local static, and
// the libraries are never unloaded.
//
// Why loaded and not linked statically: libcurl, which the transport loads
// (src/http/curl_library.h), uses the system's libssl.so.3 and
// libcrypto.so.3, and the transport hands it certificates for the store of
// its TLS context. Objects of OpenSSL must never pass between two copies of
// the library; the dynamic loader opens a name once per process, so libcurl
// and this table share the one copy, whichever of the two is loaded first.
//
// <openssl/...> gives the types; the functions are called through the
// table, with the arguments of the C functions:
//
//   const OpenSslLibrary& ssl = openssl_library();
//   ssl.evp_digest(data, size, digest, &length, ssl.evp_sha256(), nullptr);
//
// When a library or one of its functions cannot be loaded, every call of
// `openssl_library()` throws core::Error: "cannot load the OpenSSL library
// libcrypto.so.3: {the loader's message}". A table handed out is whole.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace qm::platform {

inline constexpr const char* kCryptoSoname = "libcrypto.so.3";
inline constexpr const char* kSslSoname = "libssl.so.3";

// The functions of OpenSSL the program calls, named in lower case.
struct OpenSslLibrary {
  // libcrypto: the error queue.
  decltype(&::ERR_get_error) err_get_error = nullptr;
  decltype(&::ERR_clear_error) err_clear_error = nullptr;
  decltype(&::ERR_error_string_n) err_error_string_n = nullptr;
  // libcrypto: PEM text in memory, certificates and keys.
  decltype(&::BIO_new_mem_buf) bio_new_mem_buf = nullptr;
  decltype(&::BIO_free) bio_free = nullptr;
  decltype(&::PEM_read_bio_X509) pem_read_bio_x509 = nullptr;
  decltype(&::PEM_read_bio_PrivateKey) pem_read_bio_private_key = nullptr;
  decltype(&::X509_free) x509_free = nullptr;
  decltype(&::EVP_PKEY_free) evp_pkey_free = nullptr;
  decltype(&::X509_STORE_add_cert) x509_store_add_cert = nullptr;
  // libcrypto: digests.
  decltype(&::EVP_Digest) evp_digest = nullptr;
  decltype(&::EVP_sha256) evp_sha256 = nullptr;
  // libssl.
  decltype(&::SSL_CTX_get_cert_store) ssl_ctx_get_cert_store = nullptr;
};

// The process's OpenSSL, loaded on the first call; the failure above.
const OpenSslLibrary& openssl_library();

// Opens `crypto_soname` and `ssl_soname` and resolves every function of the
// table; throws the failure above, naming the library that failed (a
// library that was opened is closed again). The process's one copy is
// openssl_library(); tests name a library that is missing or is not OpenSSL.
OpenSslLibrary load_openssl_library(const char* crypto_soname, const char* ssl_soname);

}  // namespace qm::platform
