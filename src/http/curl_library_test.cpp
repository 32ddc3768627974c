#include "http/curl_library.h"

#include <gtest/gtest.h>

#include <thread>

#include "api/transport_error.h"

namespace qm::http {
namespace {

TEST(CurlLibrary, OneWholeTableOfLibcurlsFunctions) {
  // Callers that race to the first load all get the one table.
  std::vector<const CurlLibrary*> seen(8, nullptr);
  std::vector<std::thread> callers;
  for (const CurlLibrary*& slot : seen) callers.emplace_back([&slot] { slot = &curl_library(); });
  for (std::thread& caller : callers) caller.join();
  for (const CurlLibrary* table : seen) EXPECT_EQ(table, seen[0]);

  const CurlLibrary& curl = *seen[0];
  const std::vector<std::pair<std::string, bool>> resolved = {
      {"global_init", curl.global_init != nullptr},   {"easy_init", curl.easy_init != nullptr},
      {"easy_setopt", curl.easy_setopt != nullptr},   {"easy_perform", curl.easy_perform != nullptr},
      {"easy_getinfo", curl.easy_getinfo != nullptr}, {"easy_cleanup", curl.easy_cleanup != nullptr},
      {"easy_reset", curl.easy_reset != nullptr},     {"easy_strerror", curl.easy_strerror != nullptr},
      {"slist_append", curl.slist_append != nullptr}, {"slist_free_all", curl.slist_free_all != nullptr},
  };
  for (const auto& [name, present] : resolved) EXPECT_TRUE(present) << name;

  // The variadic functions pass their argument through: a pointer set as
  // an option comes back as information.
  CURL* handle = curl.easy_init();
  ASSERT_NE(handle, nullptr);
  int marker = 0;
  EXPECT_EQ(curl.easy_setopt(handle, CURLOPT_PRIVATE, &marker), CURLE_OK);
  void* back = nullptr;
  EXPECT_EQ(curl.easy_getinfo(handle, CURLINFO_PRIVATE, &back), CURLE_OK);
  EXPECT_EQ(back, &marker);
  curl.easy_cleanup(handle);
  EXPECT_STREQ(curl.easy_strerror(CURLE_COULDNT_CONNECT), "Couldn't connect to server");
}

TEST(CurlLibrary, ALibraryThatCannotServeRefusesTheRequest) {
  struct Case {
    const char* soname;
    std::string starts;  // the whole message when `ends` is empty
    std::string ends;    // the loader names the library by its path here
  };
  const std::vector<Case> cases = {
      {"libquillctl-missing.so.0",
       "cannot load the HTTP library libquillctl-missing.so.0: libquillctl-missing.so.0: cannot open shared object "
       "file: No such file or directory",
       ""},
      {"libc.so.6", "cannot load the HTTP library libc.so.6: ", "libc.so.6: undefined symbol: curl_global_init"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    try {
      load_curl_library(c.soname);
      ADD_FAILURE() << "loaded";
    } catch (const api::TransportError& error) {
      EXPECT_EQ(error.kind(), api::TransportFailure::Unavailable);
      const std::string text = error.chain();
      if (c.ends.empty()) {
        EXPECT_EQ(text, c.starts);
      } else {
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
        ASSERT_GE(text.size(), c.ends.size());
        EXPECT_EQ(text.substr(text.size() - c.ends.size()), c.ends) << text;
      }
    }
  }
}

}  // namespace
}  // namespace qm::http
