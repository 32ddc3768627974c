/*
 * Tests the tar and gzip readers against archives built in memory by the test writer, header
 * blocks damaged by hand, and seed files from another writer. Each tar test goes through list_tar,
 * which calls TarReader::next until it returns nothing and reads content only for regular files.
 * The reader must therefore skip any content left unread. Failures are compared by their full
 * chain text through error_of. Gzip tests either drain a GzipReader into a buffer or use it as the
 * byte source of a TarReader.
 */
#include "archive/archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "archive/testing/tar_writer.h"

namespace qm::archive {
namespace {

using testing::LongName;
using testing::TarMember;

struct Listed {
  char type;
  std::string name;
  std::string content;  // regular files only
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> list_tar(const std::string& tar, const Limits& limits = {}) {
  MemorySource source(tar);
  TarReader reader(source, limits);
  std::vector<Listed> listed;
  while (std::optional<TarEntry> entry = reader.next()) {
    // Content must be read before the next call to next, which would skip it; non-regular entries
    // get an empty string.
    listed.push_back({entry->type_flag, entry->name, entry->is_regular_file() ? reader.read_content() : ""});
  }
  return listed;
}

// Gives the chain text of an ArchiveError thrown by fn, or the marker text when nothing is thrown.
std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ArchiveError& error) {
    return error.chain();
  }
  return "(no error)";
}

TEST(TarReader, EntriesInArchiveOrderWithTheirFullNames) {
  const std::string long_name = std::string(150, 'd') + "/" + std::string(120, 'f') + ".toml";
  const std::string tar = testing::make_tar({
      {"layers/", "", '5'},
      {"layers/a.toml", "a = 1\n"},
      {"link.toml", "", '2', LongName::None, "", "layers/a.toml"},
      {"old.toml", "old", '\0'},
      {"b.toml", "prefixed", '0', LongName::None, "routes/deep"},
      {long_name, "pax", '0', LongName::Pax},
      {long_name + "2", "gnu", '0', LongName::Gnu},
      {"contiguous.toml", "c", '7'},
  });
  // Both long-name forms must yield the full name rather than the short one in their own header.
  // old.toml, with type NUL, counts as a regular file, while the '7' entry gets no content.
  EXPECT_EQ(list_tar(tar), (std::vector<Listed>{
                               {'5', "layers/", ""},
                               {'0', "layers/a.toml", "a = 1\n"},
                               {'2', "link.toml", ""},
                               {'\0', "old.toml", "old"},
                               {'0', "routes/deep/b.toml", "prefixed"},
                               {'0', long_name, "pax"},
                               {'0', long_name + "2", "gnu"},
                               {'7', "contiguous.toml", ""},
                           }));
}

TEST(TarReader, UnreadContentIsSkipped) {
  // 1300 bytes take three blocks, so moving on to b.toml must skip 1300 content bytes and 236
  // bytes of padding.
  const std::string tar = testing::make_tar({{"a.toml", std::string(1300, 'a')}, {"b.toml", "b"}});
  MemorySource source(tar);
  TarReader reader(source, {});
  ASSERT_EQ(reader.next()->name, "a.toml");
  std::optional<TarEntry> second = reader.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->name, "b.toml");
  EXPECT_EQ(reader.read_content(), "b");
  EXPECT_FALSE(reader.next());
}

TEST(TarReader, PaxSizeReplacesTheHeaderSize) {
  // The record counts itself: 2 digits, a space, the 12 characters of size=0000005 and a line feed
  // make 16.
  std::string records = "16 size=0000005\n";
  std::string tar = testing::tar_header("PaxHeaders/a", 'x', records.size());
  tar += records + std::string(512 - records.size(), '\0');
  tar += testing::tar_header("a.toml", '0', 999);
  tar += "hello" + std::string(507, '\0');
  tar += std::string(1024, '\0');
  EXPECT_EQ(list_tar(tar), (std::vector<Listed>{{'0', "a.toml", "hello"}}));
}

TEST(TarReader, EndsAtZeroBlocksOrAtTheEndOfTheData) {
  EXPECT_TRUE(list_tar("").empty());
  EXPECT_TRUE(list_tar(std::string(1024, '\0')).empty());
  // Nothing after the first zero block is read.
  std::string tar = std::string(512, '\0') + "garbage";
  // A single zero block already ends the listing, so the garbage after it is never read.
  EXPECT_TRUE(list_tar(tar).empty());
  std::string unterminated = testing::make_tar({{"a.toml", "a"}});
  // Drops both end blocks: running out of data exactly at a block boundary also ends the listing.
  unterminated.resize(1024);
  EXPECT_EQ(list_tar(unterminated), (std::vector<Listed>{{'0', "a.toml", "a"}}));
}

TEST(TarReader, DamagedArchives) {
  const std::string good = testing::make_tar({{"a.toml", std::string(600, 'a')}});
  std::string bad_checksum = good;
  bad_checksum[0] = 'b';
  std::string bad_size = testing::tar_header("a.toml", '0', 0);
  // Byte 130 lies in the size field, which starts at 124; a '9' is neither an octal digit nor a
  // blank or NUL.
  bad_size[130] = '9';
  testing::fix_checksum(bad_size);
  // The 9 declared bytes hold the 8-byte record and one NUL, so a record length of 9 lands on that
  // NUL instead of a line feed.
  std::string bad_pax = testing::tar_header("PaxHeaders/a", 'x', 9) + "9 path=x" + std::string(504, '\0');
  struct Case {
    const char* name;
    std::string tar;
    std::string error;
  };
  // A 600-byte member spans bytes 0 to 1535. The three cuts stop inside the header, inside the
  // content and inside the padding.
  const std::vector<Case> cases = {
      {"checksum", bad_checksum, "archive header checksum mismatch"},
      {"header cut short", good.substr(0, 300), "unexpected end of archive"},
      {"content cut short", good.substr(0, 700), "unexpected end of archive"},
      {"padding cut short", good.substr(0, 1200), "unexpected end of archive"},
      {"size not octal", bad_size, "invalid number in archive header"},
      {"pax record without its line feed", bad_pax, "invalid pax extended header"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { list_tar(c.tar); }), c.error) << c.name;
}

TEST(TarReader, Limits) {
  Limits limits;
  limits.max_entries = 3;
  limits.max_entry_bytes = 100;
  const std::string four = testing::make_tar({{"a.toml", ""}, {"b.toml", ""}, {"c.toml", ""}, {"d.toml", ""}});
  // The fourth header pushes the count past 3; extension headers are counted the same way below.
  EXPECT_EQ(error_of([&] { list_tar(four, limits); }), "archive has more than 3 entries");
  // Extension records count as entries too.
  const std::string long_names =
      testing::make_tar({{"a.toml", "", '0', LongName::Pax}, {"b.toml", "", '0', LongName::Gnu}});
  EXPECT_EQ(error_of([&] { list_tar(long_names, limits); }), "archive has more than 3 entries");
  EXPECT_EQ(list_tar(testing::make_tar({{"a.toml", std::string(100, 'a')}}), limits).size(), 1u);
  // A large entry is refused at its header, whatever its type.
  EXPECT_EQ(error_of([&] { list_tar(testing::tar_header("big\n.toml", '0', 101), limits); }),
            "archive entry \"big\\n.toml\" is larger than 100 bytes");
  // Sizes are refused at the header for any type, so no content has to follow. The name in the
  // message is quoted with its line feed escaped.
  EXPECT_EQ(error_of([&] { list_tar(testing::tar_header("dir/", '5', 1u << 30), limits); }),
            "archive entry \"dir/\" is larger than 100 bytes");
  // 201 bytes of long-name data, NUL included, exceed the 100-byte limit.
  EXPECT_EQ(error_of([&] {
              list_tar(testing::make_tar({{std::string(200, 'n'), "", '0', LongName::Gnu}}), limits);
            }),
            "archive extension header is larger than 100 bytes");
}

// Archives written by another implementation (Python's tarfile), kept as
// the seeds of the archive fuzz target.
std::string seed(const std::string& name) {
  std::ifstream file(std::string(QM_SOURCE_DIR) + "/fuzz/seeds/archive/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(TarReader, ArchivesOfAnotherWriter) {
  const std::string long_name = "layers/" + std::string(120, 'd') + "/" + std::string(40, 'f') + ".toml";
  EXPECT_EQ(list_tar(seed("00")),
            (std::vector<Listed>{{'5', "layers/", ""}, {'0', "layers/web.toml", "kind = \"Layer\"\n"}}));
  EXPECT_EQ(list_tar(seed("02")), (std::vector<Listed>{{'0', long_name, "x = 1\n"}}));
  EXPECT_EQ(list_tar(seed("03")), (std::vector<Listed>{{'0', long_name, "y = 2\n"}}));
  // Link entries and a name starting with ../ are listed as stored.
  EXPECT_EQ(list_tar(seed("05")),
            (std::vector<Listed>{{'2', "evil.toml", ""}, {'1', "hard.toml", ""}, {'0', "../x.toml", "z"}}));
  // The compressed seeds only need a named first entry when read through GzipReader.
  for (const char* compressed : {"01", "04"}) {
    const std::string bytes = seed(compressed);
    GzipReader gzip_source(bytes, {});
    TarReader reader(gzip_source, {});
    std::optional<TarEntry> entry = reader.next();
    ASSERT_TRUE(entry) << compressed;
    EXPECT_FALSE(entry->name.empty());
  }
}

TEST(GzipReader, DecompressesTheFirstMember) {
  const std::string data = "hello, archive\n";
  const std::string compressed = testing::gzip(data) + testing::gzip("second member");
  GzipReader reader(compressed, {});
  std::string out(100, '\0');
  std::size_t total = 0;
  while (std::size_t got = reader.read(out.data() + total, 3)) total += got;
  EXPECT_EQ(out.substr(0, total), data);
}

TEST(GzipReader, Failures) {
  const std::string compressed = testing::gzip(std::string(10000, 'x'));
  auto drain = [](std::string_view bytes, const Limits& limits) {
    GzipReader reader(bytes, limits);
    char buffer[4096];
    while (reader.read(buffer, sizeof buffer) != 0) {
    }
  };
  // Empty input and truncated input both run out before the stream end.
  EXPECT_EQ(error_of([&] { drain("", {}); }), "unexpected end of gzip data");
  EXPECT_EQ(error_of([&] { drain(compressed.substr(0, compressed.size() / 2), {}); }), "unexpected end of gzip data");
  // Plain tar data fails at the gzip header, with zlib's own message after the colon.
  EXPECT_EQ(error_of([&] {
              drain(testing::make_tar({{"a.toml", "a"}}), {});
            }),
            "invalid gzip data: incorrect header check");
  std::string corrupted = compressed;
  corrupted[corrupted.size() - 3] ^= 0x55;  // the length in the trailer
  EXPECT_EQ(error_of([&] { drain(corrupted, {}); }), "invalid gzip data: incorrect length check");
  Limits small;
  small.max_total_bytes = 9999;
  // Exactly 10000 decompressed bytes fail a limit of 9999 but pass a limit of 10000, since only a
  // larger total throws.
  EXPECT_EQ(error_of([&] { drain(compressed, small); }), "archive is larger than 9999 bytes when decompressed");
  small.max_total_bytes = 10000;
  drain(compressed, small);
}

}  // namespace
}  // namespace qm::archive
