#include "http/support.h"

#include <cerrno>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "core/error.h"
#include "http/curl_library.h"

namespace qm::http {

std::string openssl_error_text() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "no PEM data";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

CertList parse_pem_certificates(const std::string& path, const std::string& bytes) {
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  CertList certs;
  std::size_t pos = 0;
  while ((pos = bytes.find(kBegin, pos)) != std::string::npos) {
    std::size_t end = bytes.find(kEnd, pos + kBegin.size());
    if (end == std::string::npos) {
      throw core::Error(fmt::format("{} holds no PEM certificate", path),
                        {fmt::format("section end \"{}\" missing", kEnd)});
    }
    end += kEnd.size();
    std::string block = bytes.substr(pos, end - pos) + "\n";
    BIO* bio = BIO_new_mem_buf(block.data(), int(block.size()));
    X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!cert) throw core::Error(fmt::format("{} holds no PEM certificate", path), {openssl_error_text()});
    certs.emplace_back(cert);
    pos = end;
  }
  return certs;
}

std::string read_pem_file(platform::FileSystem& files, const std::string& path, const std::string& message) {
  try {
    return files.read_file(path, kMaxPemFileBytes);
  } catch (const core::Error& error) {
    throw core::Error(message, {error.chain()});
  }
}

std::string trim_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

std::string normalize_url_text(std::string_view text) {
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t authority = text.find("://");
  std::size_t rest = authority == std::string_view::npos ? 0 : text.find_first_of("/?#", authority + 3);
  enum class Part { Head, Path, Query, Fragment };
  Part part = Part::Head;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (part == Part::Head && i == rest) part = Part::Path;
    if (part == Part::Path && c == '?') part = Part::Query;
    if ((part == Part::Path || part == Part::Query) && c == '#') part = Part::Fragment;
    auto byte = static_cast<unsigned char>(c);
    bool encode = false;
    if (part == Part::Path) {
      if (c == '\\') c = '/';
      encode = byte <= 0x20 || byte >= 0x7F || std::string_view("\"<>`{}").find(c) != std::string_view::npos;
    } else if (part == Part::Query) {
      encode = byte <= 0x20 || byte >= 0x7F || std::string_view("\"<>'").find(c) != std::string_view::npos;
    }
    if (encode) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<UrlParts> parse_url(const std::string& text, const std::string* base) {
  const CurlLibrary& curl = curl_library();
  CURLU* handle = curl.url();
  if (!handle) return std::nullopt;
  std::optional<UrlParts> parts;
  bool ok = true;
  if (base) ok = curl.url_set(handle, CURLUPART_URL, base->c_str(), 0) == CURLUE_OK;
  if (ok && curl.url_set(handle, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    char* url = nullptr;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl.url_get(handle, CURLUPART_URL, &url, 0) == CURLUE_OK &&
        curl.url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl.url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl.url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      parts = UrlParts{url, lower(scheme), lower(scheme) + "://" + lower(host) + ":" + port};
    }
    curl.free(url);
    curl.free(scheme);
    curl.free(host);
    curl.free(port);
  }
  curl.url_cleanup(handle);
  return parts;
}

ProxySettings ProxySettings::from_environment(const platform::Environment& env) {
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
