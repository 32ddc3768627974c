/*
 * Checks that openssl_library hands every caller, racing ones too, the one table, that each of its
 * functions is resolved, and that they behave as OpenSSL's do. It also checks that
 * load_openssl_library fails with the load failure's message for a missing library, and for a
 * library that lacks one of the table's functions.
 */
#include "platform/openssl_library.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"

namespace qm::platform {
namespace {

TEST(OpenSslLibrary, OneWholeTableOfOpenSslsFunctions) {
  // Callers that race to the first load all get the one table.
  std::vector<const OpenSslLibrary*> seen(8, nullptr);
  std::vector<std::thread> callers;
  // Each thread writes only its own slot, so the threads share no write. Equal addresses then show
  // that all of them got the one static table.
  for (const OpenSslLibrary*& slot : seen) callers.emplace_back([&slot] { slot = &openssl_library(); });
  for (std::thread& caller : callers) caller.join();
  for (const OpenSslLibrary* table : seen) EXPECT_EQ(table, seen[0]);

  const OpenSslLibrary& ssl = *seen[0];
  const std::vector<std::pair<std::string, bool>> resolved = {
      {"err_get_error", ssl.err_get_error != nullptr},
      {"err_clear_error", ssl.err_clear_error != nullptr},
      {"err_error_string_n", ssl.err_error_string_n != nullptr},
      {"bio_new_mem_buf", ssl.bio_new_mem_buf != nullptr},
      {"bio_free", ssl.bio_free != nullptr},
      {"pem_read_bio_x509", ssl.pem_read_bio_x509 != nullptr},
      {"pem_read_bio_private_key", ssl.pem_read_bio_private_key != nullptr},
      {"x509_free", ssl.x509_free != nullptr},
      {"evp_pkey_free", ssl.evp_pkey_free != nullptr},
      {"x509_store_add_cert", ssl.x509_store_add_cert != nullptr},
      {"evp_digest", ssl.evp_digest != nullptr},
      {"evp_sha256", ssl.evp_sha256 != nullptr},
      {"ssl_ctx_get_cert_store", ssl.ssl_ctx_get_cert_store != nullptr},
  };
  // Any function left null is named by the failure message.
  for (const auto& [name, present] : resolved) EXPECT_TRUE(present) << name;

  // The functions are OpenSSL's: the digest of "abc" (FIPS 180-2, B.1),
  // and a block that is no PEM fills the error queue.
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  ASSERT_EQ(ssl.evp_digest("abc", 3, digest.data(), &length, ssl.evp_sha256(), nullptr), 1);
  EXPECT_EQ(length, 32u);
  EXPECT_EQ(digest[0], 0xba);
  EXPECT_EQ(digest[31], 0xad);

  // PEM armour around text that is not base64 makes PEM_read_bio_X509 return null and leave an
  // error on the queue. err_clear_error must then empty that queue.
  const std::string text = "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
  // BIO_new_mem_buf takes an int length, hence the cast.
  BIO* bio = ssl.bio_new_mem_buf(text.data(), int(text.size()));
  ASSERT_NE(bio, nullptr);
  EXPECT_EQ(ssl.pem_read_bio_x509(bio, nullptr, nullptr, nullptr), nullptr);
  ssl.bio_free(bio);
  EXPECT_NE(ssl.err_get_error(), 0ul);
  ssl.err_clear_error();
  EXPECT_EQ(ssl.err_get_error(), 0ul);
}

TEST(OpenSslLibrary, ALibraryThatCannotServeIsALoadFailure) {
  struct Case {
    const char* crypto;
    const char* ssl;
    std::string starts;  // the whole message when `ends` is empty
    std::string ends;    // the loader names the library by its path here
  };
  // The cases fail in different places: at the first dlopen, at the second dlopen, at the first
  // resolve (libc has no ERR_get_error), and at the only resolve in libssl (libcrypto named twice
  // lacks SSL_CTX_get_cert_store).
  const std::vector<Case> cases = {
      {"libquillctl-missing.so.0", kSslSoname,
       "cannot load the OpenSSL library libquillctl-missing.so.0: libquillctl-missing.so.0: cannot open shared "
       "object file: No such file or directory",
       ""},
      {kCryptoSoname, "libquillctl-missing.so.0",
       "cannot load the OpenSSL library libquillctl-missing.so.0: libquillctl-missing.so.0: cannot open shared "
       "object file: No such file or directory",
       ""},
      {"libc.so.6", kSslSoname,
       "cannot load the OpenSSL library libc.so.6: ", "libc.so.6: undefined symbol: ERR_get_error"},
      {kCryptoSoname, kCryptoSoname,
       "cannot load the OpenSSL library libcrypto.so.3: ", "libcrypto.so.3: undefined symbol: SSL_CTX_get_cert_store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.crypto) + " " + c.ssl);
    try {
      load_openssl_library(c.crypto, c.ssl);
      ADD_FAILURE() << "loaded";
    } catch (const core::Error& error) {
      // The chained text is the load failure, then ": " and the loader's message. For the last two
      // cases, that message includes the library's path, which differs from system to system, so
      // only its start and end are compared.
      const std::string text = error.chain();
      if (c.ends.empty()) {
        EXPECT_EQ(text, c.starts);
      } else {
        // rfind from position 0 returns 0 exactly when the text starts with `starts`.
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
        // This guard keeps text.size() - c.ends.size() from wrapping around, which would make
        // substr throw.
        ASSERT_GE(text.size(), c.ends.size());
        EXPECT_EQ(text.substr(text.size() - c.ends.size()), c.ends) << text;
      }
    }
  }
}

}  // namespace
}  // namespace qm::platform
