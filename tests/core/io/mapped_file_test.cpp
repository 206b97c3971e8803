/*
 * Checks MapFile, which opens a file, locks it and maps it whole into memory for reading or for
 * writing, and the MappedFile it returns, which holds the view until Release, destruction or
 * assignment over it. Every failure is compared as exact text: a fixed first line, a line feed,
 * then the strerror text for the errno, collected from the thrown trimException by MapError.
 * SystemCalls bundles the open, flock, fstat, mmap, munmap and close calls that MapFile is given;
 * CountingCalls wraps the real ones to count them and to make one step fail on request, so tests
 * can check that nothing stays open or mapped.
 */
#include "core/io/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "core/base/error.h"
#include "core/scan/frame_scanner.h"
#include "support/as_ordinary_user.h"
#include "support/frame_builder.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;

// In every row below, a read-only failure before the mapping step starts with kOpenText and a
// read-write one with kDeniedText, whatever the errno; only the mapping step has texts of its own.
constexpr const char* kOpenText = "Failed to open the file\n";
constexpr const char* kDeniedText = "Access to file is denied (write protected?)\n";

// strerror supplies the platform's own wording, so expected messages are built from it rather than
// written out and match on any C library.
std::string SystemText(int error) {
  return std::strerror(error);
}

// Returns the text MapFile throws, or "(no error)" on success; the MappedFile is destroyed before
// returning, so its lock is dropped and later calls in the same test find the file unlocked.
std::string MapError(const std::string& path, MapAccess access,
                     const SystemCalls& calls = RealSystemCalls()) {
  try {
    MappedFile file = MapFile(path, access, calls);
    return "(no error)";
  } catch (const trimException& e) {
    return e.what();
  }
}

// Maps 10000 known bytes read-only and compares the view byte for byte, then the stamp: length,
// modification time to the nanosecond, device and inode, as stat reports them.
TEST(MapFile, ReadOnlyViewOfTheWholeFile) {
  testing::TempDir dir;
  const std::string path = dir.File("a.mp3");
  const Bytes bytes = testing::Junk(10000);
  testing::WriteFile(path, bytes);

  MappedFile file = MapFile(path, MapAccess::kReadOnly);
  ASSERT_TRUE(file.mapped());
  ASSERT_EQ(file.size(), bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.data()));

  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  const FileStamp expected{bytes.size(), status.st_mtim.tv_sec, status.st_mtim.tv_nsec,
                           status.st_dev, status.st_ino};
  EXPECT_EQ(file.stamp(), expected);

  // Release unmaps and leaves data() null; the second call must do nothing rather than unmap
  // again.
  file.Release();
  EXPECT_FALSE(file.mapped());
  EXPECT_EQ(file.data(), nullptr);
  file.Release();  // nothing left to release
}

// A read-write view is shared with the file: the byte changed through it is on disk once the
// MappedFile leaves scope, and the length stays 5000.
TEST(MapFile, ReadWriteViewWritesTheFile) {
  testing::TempDir dir;
  const std::string path = dir.File("a.mp3");
  testing::WriteFile(path, testing::Filled(5000, 0x11));
  {
    MappedFile file = MapFile(path, MapAccess::kReadWrite);
    file.data()[4999] = 0x22;
  }
  const Bytes after = testing::ReadFile(path);
  ASSERT_EQ(after.size(), 5000u);
  EXPECT_EQ(after[0], 0x11);
  EXPECT_EQ(after[4999], 0x22);
}

// One failing case: make prepares something in a fresh TempDir and returns the path to map;
// message is the exact text expected.
struct FailureRow {
  const char* name;
  std::function<std::string(const testing::TempDir&)> make;  // returns the path
  MapAccess access;
  std::string message;
};
void PrintTo(const FailureRow& row, std::ostream* os) {
  *os << row.name;
}

class MapFileFailure : public ::testing::TestWithParam<FailureRow> {};

TEST_P(MapFileFailure, ExactMessage) {
  const FailureRow& row = GetParam();
  testing::TempDir dir;
  EXPECT_EQ(MapError(row.make(dir), row.access), row.message);
}

std::string Missing(const testing::TempDir& dir) {
  return dir.File("missing.mp3");
}
// A zero-length file opens but cannot be mapped, since mmap rejects a length of 0 with EINVAL, so
// both modes fail at the mapping step.
std::string Empty(const testing::TempDir& dir) {
  testing::WriteFile(dir.File("empty.mp3"), {});
  return dir.File("empty.mp3");
}
std::string Folder(const testing::TempDir& dir) {
  return dir.path().string();
}
// Throws out of make if mkfifo fails, so the test stops there rather than comparing the message
// for a path that does not exist.
std::string Fifo(const testing::TempDir& dir) {
  const std::string path = dir.File("fifo");
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MapFileFailure,
    ::testing::Values(
        FailureRow{"MissingReadOnly", Missing, MapAccess::kReadOnly,
                   kOpenText + SystemText(ENOENT)},
        FailureRow{"MissingReadWrite", Missing, MapAccess::kReadWrite,
                   kDeniedText + SystemText(ENOENT)},
        FailureRow{"EmptyReadOnly", Empty, MapAccess::kReadOnly,
                   "Failed to create file mapping\n" + SystemText(EINVAL)},
        FailureRow{"EmptyReadWrite", Empty, MapAccess::kReadWrite,
                   "Failed to create file mapping\n" + SystemText(EINVAL)},
        FailureRow{"FolderReadOnly", Folder, MapAccess::kReadOnly, kOpenText + SystemText(EISDIR)},
        FailureRow{"FolderReadWrite", Folder, MapAccess::kReadWrite,
                   kDeniedText + SystemText(EISDIR)},
        // Neither waits for a writer nor maps a pipe.
        FailureRow{"FifoReadOnly", Fifo, MapAccess::kReadOnly, kOpenText + SystemText(EINVAL)}),
    [](const auto& info) { return std::string(info.param.name); });

// Mode 0444 still allows reading, so only the read-write map fails with EACCES; mode 0 then makes
// the read-only open fail as well.
TEST(MapFile, WriteProtectedAndUnreadableFiles) {
  testing::TempDir dir;
  const std::string path = dir.File("a.mp3");
  testing::WriteFile(path, testing::Junk(100));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(testing::AsOrdinaryUser(dir, [&] { return MapError(path, MapAccess::kReadWrite); }),
            kDeniedText + SystemText(EACCES));
  EXPECT_EQ(testing::AsOrdinaryUser(dir, [&] { return MapError(path, MapAccess::kReadOnly); }),
            "(no error)");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  EXPECT_EQ(testing::AsOrdinaryUser(dir, [&] { return MapError(path, MapAccess::kReadOnly); }),
            kOpenText + SystemText(EACCES));
}

// As the expectations show, MapFile locks without waiting: read-only views share the file, a
// read-write view excludes every other, and a conflict fails at once with EWOULDBLOCK.
TEST(MapFile, LocksKeepCompactingToOneProgram) {
  testing::TempDir dir;
  const std::string path = dir.File("a.mp3");
  testing::WriteFile(path, testing::Junk(100));
  {
    // Readers share.
    const MappedFile first = MapFile(path, MapAccess::kReadOnly);
    const MappedFile second = MapFile(path, MapAccess::kReadOnly);
    EXPECT_TRUE(second.mapped());
    EXPECT_EQ(MapError(path, MapAccess::kReadWrite), kDeniedText + SystemText(EWOULDBLOCK));
  }
  {
    const MappedFile writer = MapFile(path, MapAccess::kReadWrite);
    EXPECT_EQ(MapError(path, MapAccess::kReadOnly), kOpenText + SystemText(EWOULDBLOCK));
    EXPECT_EQ(MapError(path, MapAccess::kReadWrite), kDeniedText + SystemText(EWOULDBLOCK));
  }
  // Another program's lock counts the same.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(MapError(path, MapAccess::kReadOnly), kOpenText + SystemText(EWOULDBLOCK));
  ::close(fd);
  // Closing the descriptor dropped its flock, so a read-write map now succeeds; the temporary
  // MappedFile is released at the end of the statement.
  EXPECT_TRUE(MapFile(path, MapAccess::kReadWrite).mapped());
}

// Lengths must fit in 32 bits: 0xFFFFFFFF bytes still map, with size and stamp length both
// reporting it, while 2^32 and 2^32 + 1000 fail with kFileTooBigMessage in either mode.
TEST(MapFile, FourGibibytesAndMoreAreTooBig) {
  // Sparse files: nothing is written, and nothing is read.
  testing::TempDir dir;
  const std::string path = dir.File("big.mp3");
  testing::WriteFile(path, {});
  constexpr off_t kFourGiB = off_t{1} << 32;
  ASSERT_EQ(::truncate(path.c_str(), kFourGiB - 1), 0);
  {
    const MappedFile largest = MapFile(path, MapAccess::kReadOnly);
    EXPECT_EQ(largest.size(), 0xFFFFFFFFu);
    EXPECT_EQ(largest.stamp().Length, 0xFFFFFFFFu);
  }
  ASSERT_EQ(::truncate(path.c_str(), kFourGiB), 0);
  EXPECT_EQ(MapError(path, MapAccess::kReadOnly), kFileTooBigMessage);
  ASSERT_EQ(::truncate(path.c_str(), kFourGiB + 1000), 0);
  EXPECT_EQ(MapError(path, MapAccess::kReadWrite), kFileTooBigMessage);
}

// The real calls, counting what is opened, closed, mapped and unmapped, with
// one step made to fail on request.
struct CountingCalls {
  // Each lambda captures this, so a CountingCalls must stay where it was built for as long as its
  // calls are in use.
  CountingCalls() {
    const SystemCalls& real = RealSystemCalls();
    calls.Open = [this, &real](const char* path, int flags, mode_t mode) {
      const int fd = real.Open(path, flags, mode);
      if (fd >= 0) ++opened;
      return fd;
    };
    calls.Flock = [this, &real](int fd, int operation) {
      // A failure sets errno and returns -1, as the real call would, so MapFile's message carries
      // ENOLCK; the comma expression gives both branches the type int.
      if (fail_flock) return errno = ENOLCK, -1;
      return real.Flock(fd, operation);
    };
    calls.Fstat = [this, &real](int fd, struct stat* status) {
      if (fail_fstat) return errno = EIO, -1;
      return real.Fstat(fd, status);
    };
    calls.Mmap = [this, &real](std::size_t length, int protection, int flags, int fd) {
      // MAP_FAILED with errno ENOMEM stands for a failed mmap; only views actually created are
      // recorded.
      if (fail_mmap) return errno = ENOMEM, MAP_FAILED;
      void* view = real.Mmap(length, protection, flags, fd);
      if (view != MAP_FAILED) mapped_lengths.push_back(length);
      return view;
    };
    calls.Munmap = [this, &real](void* address, std::size_t length) {
      // Every unmap is recorded, whether it succeeds or not, so a second release of one view would
      // show as an extra entry.
      unmapped_lengths.push_back(length);
      return real.Munmap(address, length);
    };
    calls.Close = [this, &real](int fd) {
      // Counted before the real call, so closing a bad descriptor counts too.
      ++closed;
      return real.Close(fd);
    };
  }
  // Starts as a copy of the real calls; the constructor then replaces the six members it wraps.
  SystemCalls calls = RealSystemCalls();
  bool fail_flock = false, fail_fstat = false, fail_mmap = false;
  int opened = 0, closed = 0;
  std::vector<std::size_t> mapped_lengths, unmapped_lengths;
};

struct StepRow {
  const char* name;
  // Points at one of the fail_ flags; the test sets it through counting.*fail to choose the
  // failing step.
  bool CountingCalls::*fail;
  MapAccess access;
  std::string message;
};
void PrintTo(const StepRow& row, std::ostream* os) {
  *os << row.name;
}

class MapFileStep : public ::testing::TestWithParam<StepRow> {};

// Whichever step fails, the descriptor that was opened is closed exactly once and no view is
// created or unmapped.
TEST_P(MapFileStep, FailureLeavesNothingOpen) {
  const StepRow& row = GetParam();
  testing::TempDir dir;
  const std::string path = dir.File("a.mp3");
  testing::WriteFile(path, testing::Junk(100));
  CountingCalls counting;
  counting.*row.fail = true;
  EXPECT_EQ(MapError(path, row.access, counting.calls), row.message);
  EXPECT_EQ(counting.opened, 1);
  EXPECT_EQ(counting.closed, 1);
  EXPECT_TRUE(counting.mapped_lengths.empty());
  EXPECT_TRUE(counting.unmapped_lengths.empty());
}

// flock and fstat failures read as open failures in the wording of the access mode; an mmap
// failure has one text for both modes.
INSTANTIATE_TEST_SUITE_P(
    Rows, MapFileStep,
    ::testing::Values(StepRow{"Lock", &CountingCalls::fail_flock, MapAccess::kReadOnly,
                              kOpenText + SystemText(ENOLCK)},
                      StepRow{"LockReadWrite", &CountingCalls::fail_flock, MapAccess::kReadWrite,
                              kDeniedText + SystemText(ENOLCK)},
                      StepRow{"Status", &CountingCalls::fail_fstat, MapAccess::kReadOnly,
                              kOpenText + SystemText(EIO)},
                      StepRow{"View", &CountingCalls::fail_mmap, MapAccess::kReadOnly,
                              "Failed to map view of file\n" + SystemText(ENOMEM)},
                      StepRow{"ViewReadWrite", &CountingCalls::fail_mmap, MapAccess::kReadWrite,
                              "Failed to map view of file\n" + SystemText(ENOMEM)}),
    [](const auto& info) { return std::string(info.param.name); });

// Moves hand the view over without unmapping, so two maps must end in exactly two unmaps of 3000
// bytes and two closes.
TEST(MappedFile, ReleasedExactlyOnceWhereverItGoes) {
  testing::TempDir dir;
  const std::string path = dir.File("a.mp3");
  testing::WriteFile(path, testing::Junk(3000));
  CountingCalls counting;
  {
    MappedFile first = MapFile(path, MapAccess::kReadOnly, counting.calls);
    MappedFile moved(std::move(first));
    // The moved-from object reports no mapping, so its destructor releases nothing.
    EXPECT_FALSE(first.mapped());
    MappedFile assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), 3000u);
    // Assigning over a live mapping releases it first.
    assigned = MapFile(path, MapAccess::kReadOnly, counting.calls);
    // The assignment released the first view; the second is still live and is released when the
    // scope ends.
    EXPECT_EQ(counting.unmapped_lengths.size(), 1u);
    EXPECT_EQ(counting.closed, 1);
  }
  EXPECT_EQ(counting.opened, 2);
  EXPECT_EQ(counting.closed, 2);
  EXPECT_EQ(counting.mapped_lengths, (std::vector<std::size_t>{3000, 3000}));
  EXPECT_EQ(counting.unmapped_lengths, (std::vector<std::size_t>{3000, 3000}));
}

// RaiseSystemError must throw: reaching the next line records a failure. The text is the message,
// a line feed, then strerror of the code, the same shape as the MapFile errors.
TEST(RaiseSystemError, TextLineFeedSystemText) {
  try {
    RaiseSystemError("Error writing file!", ENOSPC);
    ADD_FAILURE() << "returned";
  } catch (const trimException& e) {
    EXPECT_EQ(std::string(e.what()), "Error writing file!\n" + SystemText(ENOSPC));
  }
}

}  // namespace
}  // namespace vestrak
