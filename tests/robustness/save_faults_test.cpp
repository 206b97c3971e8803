// Faults during a save, and files that change under the program: each test
// checks the message, what the window was told, and what is left on disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/base/error.h"
#include "core/document/document.h"
#include "core/io/mapped_file.h"
#include "core/scan/analyse_file.h"
#include "support/as_ordinary_user.h"
#include "support/frame_builder.h"
#include "support/recording_progress.h"
#include "support/save_result_text.h"
#include "support/temp_dir.h"
#include "text/display_text.h"

namespace vestrak {
namespace {

using testing::Bytes;

constexpr int kFrames = 300;
constexpr std::size_t kFrameBytes = 417;  // 128 kbps, 44.1 kHz, no padding
constexpr std::size_t kJunkBytes = 10;

using testing::RecordingProgress;

class ScanInterference : public Progress {
 public:
  explicit ScanInterference(std::function<void()> act) : act_(std::move(act)) {}
  void Reset(std::uint32_t) override {}
  void Update(std::uint32_t) override {}
  void LetEventsThrough() override {
    if (act_) std::exchange(act_, nullptr)();
  }

 private:
  std::function<void()> act_;
};

timespec ModifiedTime(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mtim;
}

bool operator==(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class SaveFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    source_bytes = testing::Join({testing::Junk(kJunkBytes), testing::MakeFrames({}, kFrames)});
    source = dir.File("song.mp3");
    testing::WriteFile(source, source_bytes);
    // A time of its own, so that a restored date can be told from a new one.
    const timespec times[2] = {{0, UTIME_OMIT}, {1100000000, 123456789}};
    ::utimensat(AT_FDCWD, source.c_str(), times, 0);
    NullProgress quiet;
    document = Document::Open(source, FrameLimit::kWindow, quiet);
    destination = dir.File("out.mp3");
    in_place = false;
    selection = {};
  }

  void InPlace(std::int64_t begin) {
    in_place = true;
    selection.Begin = begin;
  }

  std::string Save(const SystemCalls& calls = RealSystemCalls()) {
    return testing::SaveResultText(*document, selection, in_place, destination, progress, calls);
  }

  // The frames from `first` on, as a save without a cut at the end writes them.
  Bytes FramesFrom(std::size_t first) const {
    return Bytes(
        source_bytes.begin() + static_cast<std::ptrdiff_t>(kJunkBytes + first * kFrameBytes),
        source_bytes.end());
  }

  testing::TempDir dir;
  Bytes source_bytes;
  std::string source;
  std::optional<Document> document;
  std::string destination;
  Selection selection;
  bool in_place = false;
  RecordingProgress progress;
};

bool IsPrefixOf(const Bytes& part, const Bytes& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// ---- destination on a full file system ---------------------------------------

// A 64 KiB tmpfs at `path`, in a mount namespace of this process's own so
// that nothing outlives the test, not even after a crash.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::string& path) : path_(path) {
    std::filesystem::create_directory(path);
    if (::unshare(CLONE_NEWNS) != 0) {
      error_ = std::string("no mount namespace: ") + std::strerror(errno);
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
      error_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
  bool mounted_ = false;
};

TEST_F(SaveFaults, DestinationOnAFullFileSystem) {
  SmallTmpfs full(dir.File("small"));
  if (!full.error().empty()) GTEST_SKIP() << full.error();
  destination = dir.File("small/out.mp3");
  EXPECT_EQ(Save(), "Error writing file!\nNo space left on device");
  EXPECT_EQ(progress.calls, "reset300 ");  // the first batch did not fit
  // Closed, not deleted, holding what fitted of the output.
  const Bytes written = testing::ReadFile(destination);
  EXPECT_GT(written.size(), 0u);
  EXPECT_LE(written.size(), 65536u);
  EXPECT_TRUE(IsPrefixOf(written, FramesFrom(0)));
  EXPECT_EQ(testing::ReadFile(source), source_bytes);

  // The same through the command line.
  std::filesystem::remove(destination);
  const std::string command = "cd '" + dir.path().string() +
                              "' && '" VESTRAK_CLI_PATH
                              "' trim -o small/cli.mp3 song.mp3 >/dev/null 2>'" +
                              dir.File("err") + "'";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
  const Bytes err = testing::ReadFile(dir.File("err"));
  EXPECT_EQ(std::string(err.begin(), err.end()),
            "song.mp3: Error writing file!\nNo space left on device.\n");
  EXPECT_TRUE(IsPrefixOf(testing::ReadFile(dir.File("small/cli.mp3")), FramesFrom(0)));
  EXPECT_EQ(testing::ReadFile(source), source_bytes);
}

// ---- destination folder removed ----------------------------------------------

TEST_F(SaveFaults, DestinationFolderRemovedAfterTheAnalysis) {
  std::filesystem::create_directory(dir.File("album"));
  destination = dir.File("album/out.mp3");
  std::filesystem::remove(dir.File("album"));
  EXPECT_EQ(Save(), std::string(kCantOpenDestinationMessage) + "\nNo such file or directory");
  EXPECT_EQ(progress.calls, "reset300 ");
  EXPECT_FALSE(std::filesystem::exists(dir.File("album")));
  EXPECT_EQ(testing::ReadFile(source), source_bytes);
}

// ---- source made read-only ----------------------------------------------------

TEST_F(SaveFaults, SourceMadeReadOnlyAfterTheAnalysis) {
  ::chmod(source.c_str(), 0444);
  const std::string out_dir = dir.File("out");
  std::filesystem::create_directory(out_dir);
  ::chmod(out_dir.c_str(), 0777);

  // In place it cannot be opened for writing: the window keeps the file open.
  InPlace(1);
  EXPECT_EQ(testing::AsOrdinaryUser(dir, [&] { return Save() + "|" + progress.calls; }),
            "Access to file is denied (write protected?)\nPermission denied|");
  EXPECT_EQ(testing::ReadFile(source), source_bytes);
  EXPECT_TRUE(ModifiedTime(source) == (timespec{1100000000, 123456789}));

  // Reading is all a new file needs.
  in_place = false;
  selection = {};
  destination = out_dir + "/out.mp3";
  EXPECT_EQ(testing::AsOrdinaryUser(dir, [&] { return Save(); }), "(saved)");
  EXPECT_EQ(testing::ReadFile(destination), FramesFrom(0));
}

// ---- source changed between the analysis and the save --------------------------

TEST_F(SaveFaults, SourceChangedBetweenAnalysisAndSaveIsRefusedBeforeWriting) {
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const std::string path = source;
  const Bytes original = source_bytes;
  const Change changes[] = {
      {"truncated by another program", [&] { ASSERT_EQ(::truncate(path.c_str(), 50000), 0); }},
      {"rewritten with other contents of the same length",
       [&] {
         Bytes other = original;
         other[5000] ^= 0xFF;
         testing::WriteFile(path, other);
       }},
      {"replaced by a copy of the same length and time (another file)",
       [&] {
         const std::string copy = path + ".new";
         testing::WriteFile(copy, original);
         const timespec times[2] = {{0, UTIME_OMIT}, {1100000000, 123456789}};
         ::utimensat(AT_FDCWD, copy.c_str(), times, 0);
         std::filesystem::rename(copy, path);
       }},
  };
  for (const Change& change : changes) {
    for (const bool to_new_file : {true, false}) {
      SCOPED_TRACE(std::string(change.what) + (to_new_file ? ", to a new file" : ", in place"));
      testing::WriteFile(source, source_bytes);
      SetUp();  // analysed afresh, then changed
      if (!to_new_file) InPlace(1);
      change.apply();
      const Bytes changed = testing::ReadFile(source);
      progress.calls.clear();
      EXPECT_EQ(Save(), kSourceChangedMessage);
      EXPECT_EQ(progress.calls, "");  // the window keeps the file open
      EXPECT_FALSE(std::filesystem::exists(destination));
      EXPECT_EQ(testing::ReadFile(source), changed);
    }
  }
}

// ---- source shrunk while it is mapped ------------------------------------------

constexpr off_t kCutTo = 8192;

TEST_F(SaveFaults, SourceShrunkDuringTheAnalysis) {
  ScanInterference other_program([&] { ASSERT_EQ(::truncate(source.c_str(), kCutTo), 0); });
  try {
    Document::Open(source, FrameLimit::kWindow, other_program);
    ADD_FAILURE() << "analysed a file cut short under the scan";
  } catch (const trimException& e) {
    EXPECT_STREQ(e.what(), kChangedWhileMappedMessage);
  }
  EXPECT_EQ(std::filesystem::file_size(source), std::uintmax_t{kCutTo});
}

// Calls that note the cut and the date restore the save must not make.
struct NotingCalls {
  SystemCalls calls = RealSystemCalls();
  std::string made;
  NotingCalls() {
    calls.Truncate = [this](int fd, off_t length) {
      made += "truncate ";
      return RealSystemCalls().Truncate(fd, length);
    };
    calls.SetModifiedTime = [this](int fd, const timespec& time) {
      made += "date ";
      return RealSystemCalls().SetModifiedTime(fd, time);
    };
    calls.SyncRange = [this](void* address, std::size_t length) {
      made += "sync ";
      return RealSystemCalls().SyncRange(address, length);
    };
  }
};

TEST_F(SaveFaults, SourceShrunkDuringASaveToANewFile) {
  progress.on_messages = [&] { ASSERT_EQ(::truncate(source.c_str(), kCutTo), 0); };
  NotingCalls noting;
  EXPECT_EQ(Save(noting.calls), kChangedWhileMappedMessage);
  EXPECT_EQ(progress.calls, "reset300 at255 messages ");
  EXPECT_EQ(noting.made, "");
  // The destination keeps the batch written before the cut, and nothing read
  // after it.
  const Bytes frames = FramesFrom(0);
  EXPECT_EQ(testing::ReadFile(destination), Bytes(frames.begin(), frames.begin() + 256 * 417));
  EXPECT_EQ(std::filesystem::file_size(source), std::uintmax_t{kCutTo});
}

TEST_F(SaveFaults, SourceShrunkDuringASaveInPlace) {
  InPlace(1);
  progress.on_messages = [&] { ASSERT_EQ(::truncate(source.c_str(), kCutTo), 0); };
  NotingCalls noting;
  EXPECT_EQ(Save(noting.calls), kChangedWhileMappedMessage);
  EXPECT_EQ(progress.calls, "reset299 at255 messages ");
  // Neither synced, cut to the new length nor given back its date: the file
  // is as long as the other program left it.
  EXPECT_EQ(noting.made, "");
  EXPECT_EQ(std::filesystem::file_size(source), std::uintmax_t{kCutTo});
  EXPECT_FALSE(ModifiedTime(source) == (timespec{1100000000, 123456789}));
}

// Only faults inside our own views are caught; any other SIGBUS still ends
// the process.
TEST(SigbusOutsideTheViews, StillEndsTheProcess) {
  testing::TempDir dir;
  testing::WriteFile(dir.File("ours.bin"), testing::Filled(4096, 1));
  const MappedFile ours = MapFile(dir.File("ours.bin"), MapAccess::kReadOnly);  // handler in place
  const std::string path = dir.File("other.bin");
  testing::WriteFile(path, testing::Filled(3 * 4096, 1));
  EXPECT_DEATH(
      {
        const int fd = ::open(path.c_str(), O_RDWR);
        auto* bytes = static_cast<volatile std::uint8_t*>(
            ::mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, fd, 0));
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        std::fprintf(stderr, "read %d\n", bytes[2 * 4096]);
      },
      "");
  EXPECT_FALSE(ours.ChangedWhileMapped());
}

}  // namespace
}  // namespace vestrak
