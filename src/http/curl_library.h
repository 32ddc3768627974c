#pragma once
// libcurl, loaded the first time the program needs it.
//
// The program does not link libcurl: most commands never call the server,
// and mapping libcurl and the libraries it pulls in (TLS, Kerberos, LDAP,
// SSH, ...) and running their constructors would slow every run. The first
// call of `curl_library()` opens "libcurl.so.4" (Debian's libcurl4, the
// OpenSSL build, which the transport's trust-anchor callback needs) with
// dlopen, RTLD_NOW | RTLD_LOCAL, resolves the functions the transport uses
// into one table and runs curl_global_init. That happens once per process,
// under the guard of a function-local static; the library is never unloaded.
// Only the fixed name is opened: the dynamic loader finds it as it finds any
// needed library.
//
// <curl/curl.h> gives the types and constants; the functions are called
// through the table, with the arguments of the C functions:
//
//   const CurlLibrary& curl = curl_library();
//   curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
//
// When the library or one of its functions cannot be loaded, every call of
// `curl_library()` throws api::TransportError of kind Unavailable (nothing
// was sent, and nothing can be): "cannot load the HTTP library libcurl.so.4: {the loader's message}";
// when curl_global_init fails, "cannot initialize the HTTP library
// libcurl.so.4: {libcurl's message}". A table handed out is always whole.
#include <curl/curl.h>

namespace qm::http {

inline constexpr const char* kCurlSoname = "libcurl.so.4";

// The functions of libcurl the program calls, named without "curl_".
struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The process's libcurl, loaded and initialized on the first call; the
// failures above.
const CurlLibrary& curl_library();

// Opens `soname` and resolves every function of the table, without
// curl_global_init; throws the load failure above with `soname` in place
// of "libcurl.so.4" (a library that was opened is closed again). The
// process's one copy is curl_library(); tests name a library that is
// missing or is not libcurl.
CurlLibrary load_curl_library(const char* soname);

}  // namespace qm::http
