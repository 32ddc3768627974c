#include "platform/openssl_library.h"

#include <dlfcn.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/error.h"

namespace qm::platform {

namespace {

core::Error load_failure(const char* soname, std::string cause) {
  return core::Error(fmt::format("cannot load the OpenSSL library {}", soname), {std::move(cause)});
}

// The loader's message for the last failed call, or `fallback`.
std::string loader_message(const std::string& fallback) {
  const char* text = ::dlerror();
  return text ? std::string(text) : fallback;
}

// One library being opened: closed again unless kept.
class Opened {
 public:
  explicit Opened(const char* soname) : soname_(soname) {
    ::dlerror();
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw load_failure(soname, loader_message("no such library"));
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  ~Opened() {
    if (handle_) ::dlclose(handle_);
  }

  // Sets `slot` to the function `name`, or throws the load failure.
  template <typename Function>
  void resolve(const char* name, Function& slot) {
    ::dlerror();  // forget an earlier failure, so that the message is this call's
    void* address = ::dlsym(handle_, name);
    if (!address) throw load_failure(soname_, loader_message(fmt::format("undefined symbol: {}", name)));
    slot = reinterpret_cast<Function>(address);
  }

  // The library stays loaded for the rest of the process.
  void keep() { handle_ = nullptr; }

 private:
  const char* soname_;
  void* handle_ = nullptr;
};

struct Loaded {
  OpenSslLibrary library;
  std::optional<core::Error> failure;
};

Loaded load() {
  Loaded loaded;
  try {
    loaded.library = load_openssl_library(kCryptoSoname, kSslSoname);
  } catch (const core::Error& error) {
    loaded.failure = error;
  }
  return loaded;
}

}  // namespace

OpenSslLibrary load_openssl_library(const char* crypto_soname, const char* ssl_soname) {
  OpenSslLibrary ssl;
  Opened crypto(crypto_soname);
  crypto.resolve("ERR_get_error", ssl.err_get_error);
  crypto.resolve("ERR_clear_error", ssl.err_clear_error);
  crypto.resolve("ERR_error_string_n", ssl.err_error_string_n);
  crypto.resolve("BIO_new_mem_buf", ssl.bio_new_mem_buf);
  crypto.resolve("BIO_free", ssl.bio_free);
  crypto.resolve("PEM_read_bio_X509", ssl.pem_read_bio_x509);
  crypto.resolve("PEM_read_bio_PrivateKey", ssl.pem_read_bio_private_key);
  crypto.resolve("X509_free", ssl.x509_free);
  crypto.resolve("EVP_PKEY_free", ssl.evp_pkey_free);
  crypto.resolve("X509_STORE_add_cert", ssl.x509_store_add_cert);
  crypto.resolve("EVP_Digest", ssl.evp_digest);
  crypto.resolve("EVP_sha256", ssl.evp_sha256);
  Opened tls(ssl_soname);
  tls.resolve("SSL_CTX_get_cert_store", ssl.ssl_ctx_get_cert_store);
  crypto.keep();
  tls.keep();
  return ssl;
}

const OpenSslLibrary& openssl_library() {
  // Loaded once, by the first caller, while any other waits.
  static const Loaded loaded = load();
  if (loaded.failure) throw *loaded.failure;
  return loaded.library;
}

}  // namespace qm::platform
