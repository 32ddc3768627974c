#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/user_name.h"

namespace qm::platform {

std::string user_name(std::uint32_t uid) {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : std::size_t{1024});
  passwd entry{};
  passwd* found = nullptr;
  // A buffer too small for the entry (a long list of fields) is grown;
  // 1 MiB is far past any real entry.
  while (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < std::size_t{1} << 20) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_name == nullptr || *found->pw_name == '\0') return std::to_string(uid);
  return found->pw_name;
}

}  // namespace qm::platform
