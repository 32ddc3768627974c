// The URL that the transport hands libcurl: the authority as written, the
// rest as the URL standard writes it. Where libcurl reads it at all, it must
// read the host, port, path and query that core::parse_url read, or the
// redirect rule and the login's origin check would judge one place while
// libcurl connects to another.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/url.h"
#include "core/url_host.h"
#include "http/redirect.h"

namespace qm::http {
namespace {

struct CurlUrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// What libcurl reads in `text`; nothing when it refuses it.
struct CurlReading {
  std::string host;
  std::string port;
  std::string path;
  std::optional<std::string> query;
};

std::optional<std::string> curl_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return std::nullopt;
  std::string text = value;
  curl_free(value);
  return text;
}

std::optional<CurlReading> curl_reading(const std::string& text) {
  std::unique_ptr<CURLU, CurlUrlFree> url(curl_url());
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return CurlReading{*curl_part(url.get(), CURLUPART_HOST), *curl_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT),
                     *curl_part(url.get(), CURLUPART_PATH), curl_part(url.get(), CURLUPART_QUERY)};
}

TEST(ExchangeUrl, LibcurlReadsWhatTheTransportRead) {
  struct Case {
    std::string text;
    std::string written;  // what libcurl gets
    std::string origin;
    bool libcurl_reads;  // else libcurl refuses it, and nothing is sent
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"https://QM.Example:443/a b?c d", "https://QM.Example:443/a%20b?c%20d", "https://qm.example:443", true},
      {"https://ops:pw@qm.example/x", "https://ops:pw@qm.example/x", "https://qm.example:443", true},
      {"https://qm.example@evil.example/x", "https://qm.example@evil.example/x", "https://evil.example:443", true},
      {"https://qm.example\\@evil.example/x", "https://qm.example/@evil.example/x", "https://qm.example:443", true},
      {"https://evil.example\\@qm.example/x", "https://evil.example/@qm.example/x", "https://evil.example:443", true},
      {"https://qm.example:8443\\@evil.example:99/", "https://qm.example:8443/@evil.example:99/", "https://qm.example:8443", true},
      {"https://qm.example/?@evil.example", "https://qm.example/?@evil.example", "https://qm.example:443", true},
      {"https://qm.example#@evil.example", "https://qm.example/#@evil.example", "https://qm.example:443", true},
      {"https://a@b@qm.example/", "https://a@b@qm.example/", "https://qm.example:443", false},
      {"https://ops:p w@qm.example/", "https://ops:p w@qm.example/", "https://qm.example:443", false},
      {"https://[0:0:0:0:0:0:0:1]:8443/", "https://[0:0:0:0:0:0:0:1]:8443/", "https://[::1]:8443", true},
      {"https://[::FFFF:127.0.0.1]/", "https://[::FFFF:127.0.0.1]/", "https://[::ffff:7f00:1]:443", true},
      {"http://0x7f.1:8080/", "http://0x7f.1:8080/", "http://127.0.0.1:8080", true},
      {"http://2130706433/", "http://2130706433/", "http://127.0.0.1:80", true},
      {"http://127.0.0.1./", "http://127.0.0.1./", "http://127.0.0.1:80", true},
      {"https://%71m.example/", "https://%71m.example/", "https://qm.example:443", true},
      {"https://qm.example./", "https://qm.example./", "https://qm.example.:443", true},
      {"https://qm.example:0443/", "https://qm.example:0443/", "https://qm.example:443", true},
      {"https://qm.example:/", "https://qm.example:/", "https://qm.example:443", true},
      {"HTTPS:qm.example/x", "https://qm.example/x", "https://qm.example:443", true},
      {"https:\\\\\\qm.example\\x", "https://qm.example/x", "https://qm.example:443", true},
      {"https://a!b.example/", "https://a!b.example/", "https://a!b.example:443", false},
      {"https://qm.example/a/%2e%2E/b^|", "https://qm.example/b%5E|", "https://qm.example:443", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<core::Url> url = core::parse_url(c.text);
    ASSERT_TRUE(url);
    const std::string written = core::serialize_url_as_written(*url);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(origin_of(*url), c.origin);
    std::optional<CurlReading> curl = curl_reading(written);
    ASSERT_EQ(curl.has_value(), c.libcurl_reads);
    if (!curl) continue;
    // libcurl keeps the host's letters and its own forms of addresses: the
    // same host once read as the URL standard reads hosts.
    EXPECT_EQ(core::parse_special_host(curl->host), url->host);
    EXPECT_EQ(curl->port, std::to_string(url->port.value_or(*core::default_port(url->scheme))));
    EXPECT_EQ(curl->path, url->path);
    EXPECT_EQ(curl->query, url->query);
  }
}

}  // namespace
}  // namespace qm::http
