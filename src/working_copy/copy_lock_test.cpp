// The run that changes a working copy's files waits for the reading
// commands that read it, and says what it waits for once they have held
// it a second, as a `status` stopped with Ctrl-Z does.
#include "working_copy/copy_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/memory_file_system.h"

namespace qm::working_copy {
namespace {

using platform::testing::MemoryFileSystem;

// A sleeper that records its waits and lets the test act at each one.
class WatchedSleeper : public platform::Sleeper {
 public:
  void sleep(std::chrono::milliseconds duration) override {
    waited += duration;
    ++waits;
    if (on_sleep) on_sleep(waits);
  }
  std::chrono::milliseconds waited{0};
  int waits = 0;
  std::function<void(int)> on_sleep;
};

TEST(ChangeFiles, WaitsForTheReadersAndSaysSoOnceTheyHoldItASecond) {
  struct Case {
    const char* name;
    std::optional<int> reader_ends_at;  // the wait at which the reader ends; nothing: it holds on
    int waits;
    bool said;
  };
  const std::vector<Case> cases = {
      {"no reader", 0, 0, false},
      {"a reader that ends soon", 5, 5, false},
      {"a reader that ends within the second", 20, 20, false},
      {"a reader stopped with Ctrl-Z", std::nullopt, 20, true},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.add_directory("/w/.quillmesh");
    std::unique_ptr<platform::FileLock> reader;
    if (c.reader_ends_at != 0) {
      reader = files.lock("/w/.quillmesh/files.lock", platform::LockMode::Shared, platform::LockWait::NoWait,
                          platform::Access::Shared);
    }
    WatchedSleeper sleeper;
    sleeper.on_sleep = [&](int waits) {
      if (waits == c.reader_ends_at) reader.reset();
    };
    // Once it has said so, it waits for the reader to go on and end.
    files.on_lock_wait = [&] { reader.reset(); };
    int said = 0;
    const CopyLock changing = change_files(files, "/w", Waiting{sleeper, [&] { ++said; }});
    EXPECT_NE(changing, nullptr) << c.name;
    EXPECT_EQ(files.lock_state("/w/.quillmesh/files.lock"), "exclusive") << c.name;
    EXPECT_EQ(sleeper.waits, c.waits) << c.name;
    EXPECT_EQ(said, c.said ? 1 : 0) << c.name;
    if (c.said) {
      EXPECT_EQ(sleeper.waited, std::chrono::seconds(1)) << c.name;
    }
  }
}

// A reading command reads without the lock where it cannot have it (it may
// only read the copy), but a lock file that others may open and that this
// run may not narrow stops it with its line: runs that change the copy
// take that file all the same, and reading beside them meets their moves
// half-way. Here the files lock is a second name of a file elsewhere.
TEST(ReadFiles, ReadsWithoutALockItCannotHaveButNotBesideAnExposedOne) {
  struct Case {
    const char* name;
    std::uint32_t mode;  // of the file the files lock is a second name of
    const char* result;
  };
  const std::vector<Case> cases = {
      {"readable by all", 0644,
       "locking /w/.quillmesh/files.lock: /w/.quillmesh/files.lock lets users who may not change its folder take it "
       "(it belongs to 1000, mode 0644), and it has other names (hard links), which a chmod would change too: remove "
       "it while no run is using it (the next run makes a new one)"},
      {"no one may open it", 0000, "read without the lock"},
      {"its owner's alone", 0600, "read under the lock"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.add_directory("/w/.quillmesh");
    files.add_file("/elsewhere", "", c.mode);
    ASSERT_TRUE(files.link_file("/elsewhere", "/w/.quillmesh/files.lock"));
    std::string result;
    try {
      result = read_files(files, "/w") ? "read under the lock" : "read without the lock";
    } catch (const core::Error& error) {
      result = error.chain();
    }
    EXPECT_EQ(result, c.result) << c.name;
  }
}

}  // namespace
}  // namespace qm::working_copy
