// Revision archives unpacked into spec trees: what is taken, what is
// refused, and the limits.
#include "working_copy/revision_archive.h"

#include <gtest/gtest.h>

#include "archive/testing/tar_writer.h"
#include "working_copy/test_support.h"

namespace qm::working_copy {
namespace {

using archive::testing::gzip;
using archive::testing::LongName;
using archive::testing::make_tar;
using archive::testing::TarMember;
using testing::error_of;

// Regular tar members are taken by their full name, whether that name is plain, a ustar prefix
// joined with "/", or a pax or GNU long name; directories, links, FIFOs and contiguous-file
// members are passed over without their names being checked.
TEST(UnpackSpecArchive, RegularFilesByName) {
  // 7 + 120 + 1 + 110 + 5 = 243 characters, too long for the 100-byte ustar name field, so these
  // members need the pax or GNU long-name forms.
  const std::string long_path = "layers/" + std::string(120, 'd') + "/" + std::string(110, 'f') + ".toml";
  const std::string archive = gzip(make_tar({
      {"layers/", "", '5'},
      {"layers/web.toml", "web = 1\n"},
      {"../escape.toml", "", '2', LongName::None, "", "/etc/passwd"},  // a link: skipped, name unseen
      {"/abs/dir", "", '5'},
      {"routes/r.toml", "first"},
      {"routes/r.toml", "second"},
      {"old.toml", "typed NUL", '\0'},
      {"fifo.toml", "", '6'},
      {"contiguous.toml", "", '7'},
      {long_path, "pax", '0', LongName::Pax},
      {long_path + "x.toml", "gnu", '0', LongName::Gnu},
      {"b.toml", "prefixed", '0', LongName::None, "routes/deep"},
  }));
  // The later of the two routes/r.toml members wins, a '\0' type flag counts as a regular file,
  // and "/abs/dir" and "../escape.toml" cause no error because only regular members are checked.
  EXPECT_EQ(unpack_spec_archive(archive), (SpecTree{{"layers/web.toml", "web = 1\n"},
                                                    {"routes/r.toml", "second"},
                                                    {"old.toml", "typed NUL"},
                                                    {long_path, "pax"},
                                                    {long_path + "x.toml", "gnu"},
                                                    {"routes/deep/b.toml", "prefixed"}}));
  // An archive holding nothing but directories unpacks to the empty tree, not to an error.
  EXPECT_TRUE(unpack_spec_archive(gzip(make_tar({{"dir/", "", '5'}}))).empty());
}

TEST(UnpackSpecArchive, HostileAndInvalidEntries) {
  struct Case {
    const char* name;
    std::vector<TarMember> members;
    std::string error;
  };
  // The first component is 200 characters long, so the name can only be carried as a long name;
  // the rule must still see the ".." components after it.
  const std::string deep = std::string(200, 'a') + "/../../x.toml";
  // A single bad member fails the whole unpack, even after a good one ("parent"). The message
  // quotes the path only when it holds characters that need it, and it shows a name that is not
  // UTF-8 with U+FFFD in place of the bad byte.
  const std::vector<Case> cases = {
      {"parent", {{"ok.toml", "x"}, {"../x.toml", "x"}}, "archive contains an invalid path ../x.toml"},
      {"absolute", {{"/etc/x.toml", "x"}}, "archive contains an invalid path /etc/x.toml"},
      {"dot prefix", {{"./layers/a.toml", "x"}}, "archive contains an invalid path ./layers/a.toml"},
      {"inner parent", {{"layers/../a.toml", "x"}}, "archive contains an invalid path layers/../a.toml"},
      {"hidden component", {{"layers/.x/a.toml", "x"}}, "archive contains an invalid path layers/.x/a.toml"},
      {"other extension", {{"layers/a.yaml", "x"}}, "archive contains an invalid path layers/a.yaml"},
      {"quillmesh", {{".quillmesh/base.json", "x"}}, "archive contains an invalid path .quillmesh/base.json"},
      {"pax name checked whole", {{deep, "x", '0', LongName::Pax}}, "archive contains an invalid path " + deep},
      {"GNU name checked whole", {{deep, "x", '0', LongName::Gnu}}, "archive contains an invalid path " + deep},
      {"ustar prefix", {{"a.toml", "x", '0', LongName::None, ".."}}, "archive contains an invalid path ../a.toml"},
      {"terminal controls are shown quoted",
       {{"a\x1b[2J.toml", "x"}},
       "archive contains an invalid path \"a\\u{1b}[2J.toml\""},
      {"content not UTF-8", {{"a.toml", "a\xff"}}, "archive entry a.toml is not valid UTF-8"},
      {"name not UTF-8", {{"a\xff.toml", "x"}}, "archive entry name \"a\xef\xbf\xbd.toml\" is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    // `<< c.name` labels a failing expectation with its case.
    EXPECT_EQ(error_of([&] { unpack_spec_archive(gzip(make_tar(c.members))); }), c.error) << c.name;
  }
  // A plain tar without gzip is refused at the gzip header, before any member is read.
  EXPECT_EQ(error_of([&] {
              unpack_spec_archive(make_tar({{"a.toml", "x"}}));
            }),
            "invalid gzip data: incorrect header check");
  // Empty input is not an empty archive: it fails as truncated gzip data.
  EXPECT_EQ(error_of([&] { unpack_spec_archive(""); }), "unexpected end of gzip data");
}

TEST(UnpackSpecArchive, Limits) {
  archive::Limits limits;
  limits.max_total_bytes = 64 * 1024;
  limits.max_entries = 10;
  limits.max_entry_bytes = 8 * 1024;
  // A small archive that unpacks into more than the limit: skipped entries count too.
  std::vector<TarMember> bomb;
  // Each directory member carries 8000 zero bytes, padded to 16 tar blocks (8192 bytes) plus a
  // 512-byte header. Nine of them come to about 78 KB, over the 64 KiB total, while the count (9
  // of 10) and each entry (under 8192) stay within their limits.
  for (int i = 0; i < 9; ++i) bomb.push_back({"d" + std::to_string(i) + "/", std::string(8000, '\0'), '5'});
  std::string compressed = gzip(make_tar(bomb));
  // Zero bytes compress so well that the compressed size shows nothing of the unpacked size.
  EXPECT_LT(compressed.size(), 2000u);
  EXPECT_EQ(error_of([&] { unpack_spec_archive(compressed, limits); }),
            "archive is larger than 65536 bytes when decompressed");

  std::vector<TarMember> many;
  // Eleven members, one more than max_entries.
  for (int i = 0; i < 11; ++i) many.push_back({"f" + std::to_string(i) + ".toml", "x"});
  EXPECT_EQ(error_of([&] { unpack_spec_archive(gzip(make_tar(many)), limits); }), "archive has more than 10 entries");
  EXPECT_EQ(error_of([&] {
              unpack_spec_archive(gzip(make_tar({{"big.toml", std::string(8193, 'x')}})), limits);
            }),
            "archive entry \"big.toml\" is larger than 8192 bytes");
  // max_entry_bytes is inclusive: 8193 bytes fail and exactly 8192 are taken.
  EXPECT_EQ(unpack_spec_archive(gzip(make_tar({{"fits.toml", std::string(8192, 'x')}})), limits).size(), 1u);
}

}  // namespace
}  // namespace qm::working_copy
