#pragma once
// Archives made in tests: tar data with the header variants the reader
// understands (and hostile ones), compressed with gzip.
#include <string>
#include <string_view>
#include <vector>

namespace qm::archive::testing {

enum class LongName { None, Pax, Gnu };

struct TarMember {
  std::string name;
  std::string content;
  char type = '0';
  LongName long_name = LongName::None;  // how `name` is carried when not in the header field
  std::string prefix{};                 // the ustar name prefix
  std::string link{};                   // a link's target
};

// The members as ustar headers and contents, then two zero blocks.
std::string make_tar(const std::vector<TarMember>& members);
// One header block as make_tar writes it (for hand-made damage).
std::string tar_header(std::string_view name, char type, std::uint64_t size, std::string_view prefix = {},
                       std::string_view link = {});
// Sets the checksum of a header block changed by hand.
void fix_checksum(std::string& block);
std::string gzip(std::string_view bytes);

}  // namespace qm::archive::testing
