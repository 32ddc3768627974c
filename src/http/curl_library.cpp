#include "http/curl_library.h"

#include <dlfcn.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "api/transport_error.h"

namespace qm::http {

namespace {

api::TransportError unavailable(std::string message, std::string cause) {
  return api::TransportError(api::TransportFailure::Unavailable, std::move(message), {std::move(cause)});
}

// The loader's message for the last failed call, or `fallback`.
std::string loader_message(const std::string& fallback) {
  const char* text = ::dlerror();
  return text ? std::string(text) : fallback;
}

// Sets `slot` to the function `name` of `library`; false, with the loader's
// message in `why`, when the library has no such function.
template <typename Function>
bool resolve(void* library, const char* name, Function& slot, std::string& why) {
  ::dlerror();  // forget an earlier failure, so that the message is this call's
  void* address = ::dlsym(library, name);
  if (!address) {
    why = loader_message(fmt::format("undefined symbol: {}", name));
    return false;
  }
  slot = reinterpret_cast<Function>(address);
  return true;
}

struct Loaded {
  CurlLibrary library;
  std::optional<api::TransportError> failure;
};

Loaded load_and_initialize() {
  Loaded loaded;
  try {
    loaded.library = load_curl_library(kCurlSoname);
  } catch (const api::TransportError& error) {
    loaded.failure = error;
    return loaded;
  }
  if (CURLcode code = loaded.library.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    loaded.failure = unavailable(fmt::format("cannot initialize the HTTP library {}", kCurlSoname),
                                 loaded.library.easy_strerror(code));
  }
  return loaded;
}

}  // namespace

CurlLibrary load_curl_library(const char* soname) {
  const std::string message = fmt::format("cannot load the HTTP library {}", soname);
  ::dlerror();
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) throw unavailable(message, loader_message("no such library"));

  CurlLibrary curl;
  std::string why;
  const bool whole = resolve(library, "curl_global_init", curl.global_init, why) &&
                     resolve(library, "curl_easy_init", curl.easy_init, why) &&
                     resolve(library, "curl_easy_setopt", curl.easy_setopt, why) &&
                     resolve(library, "curl_easy_perform", curl.easy_perform, why) &&
                     resolve(library, "curl_easy_getinfo", curl.easy_getinfo, why) &&
                     resolve(library, "curl_easy_cleanup", curl.easy_cleanup, why) &&
                     resolve(library, "curl_easy_reset", curl.easy_reset, why) &&
                     resolve(library, "curl_easy_strerror", curl.easy_strerror, why) &&
                     resolve(library, "curl_slist_append", curl.slist_append, why) &&
                     resolve(library, "curl_slist_free_all", curl.slist_free_all, why);
  if (!whole) {
    ::dlclose(library);
    throw unavailable(message, why);
  }
  return curl;
}

const CurlLibrary& curl_library() {
  // Initialized once, by the first caller, while any other waits.
  static const Loaded loaded = load_and_initialize();
  if (loaded.failure) throw *loaded.failure;
  return loaded.library;
}

}  // namespace qm::http
