#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/user_name.h"

namespace qm::platform {

namespace {

// The name `lookup` (getpwuid_r or getgrgid_r) finds for the id, or the
// number as text. A buffer too small for the entry (a long list of fields
// or of members) is grown; 1 MiB is far past any real entry.
template <class Entry, class Lookup, class NameOf>
std::string name_of(std::uint32_t id, int size_name, Lookup lookup, NameOf name_of_entry) {
  const long suggested = ::sysconf(size_name);
  std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : std::size_t{1024});
  Entry entry{};
  Entry* found = nullptr;
  while (lookup(id, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < std::size_t{1} << 20) {
    buffer.resize(buffer.size() * 2);
  }
  const char* name = found == nullptr ? nullptr : name_of_entry(*found);
  if (name == nullptr || *name == '\0') return std::to_string(id);
  return name;
}

}  // namespace

std::string user_name(std::uint32_t uid) {
  return name_of<passwd>(
      uid, _SC_GETPW_R_SIZE_MAX,
      [](std::uint32_t id, passwd* entry, char* buffer, std::size_t size, passwd** found) {
        return ::getpwuid_r(uid_t(id), entry, buffer, size, found);
      },
      [](const passwd& entry) -> const char* { return entry.pw_name; });
}

std::string group_name(std::uint32_t gid) {
  return name_of<group>(
      gid, _SC_GETGR_R_SIZE_MAX,
      [](std::uint32_t id, group* entry, char* buffer, std::size_t size, group** found) {
        return ::getgrgid_r(gid_t(id), entry, buffer, size, found);
      },
      [](const group& entry) -> const char* { return entry.gr_name; });
}

}  // namespace qm::platform
