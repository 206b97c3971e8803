/*
 * Checks Document::Open on files written into a fresh temporary folder. A successful open must
 * fill the analysis report: sizes, tag presence, frame count, duration, audio bytes and the
 * source's stat identity. Afterwards it must have let go of its mapping and lock. Each failing
 * open must throw a trimException whose what() text is exact: a fixed first line plus the
 * platform's strerror text, or a named message constant. Most failures run as one parameterized
 * table; two more need set-up of their own, a file with no permissions opened as an ordinary user
 * and a file another mapping holds for writing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/document/document.h"
#include "core/io/mapped_file.h"
#include "core/scan/analyse_file.h"
#include "support/as_ordinary_user.h"
#include "support/frame_builder.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::FrameShape;
using testing::Mp3;
using testing::Payload;
using testing::Quiet;

// ---- the open sequence on a file ---------------------------------------------

TEST(DocumentOpen, FillsTheReportFromTheFile) {
  testing::TempDir dir;
  const std::string path = dir.File("stream.mp3");
  // The tag is built from a 300 given to Id3v2, and the report below counts it as 310 bytes, the
  // same ten-byte surplus as the 500 to 510 in the save tests.
  const Bytes tag = testing::Id3v2(300, 3);
  const Bytes file = testing::Join({tag, testing::MakeFrames(Mp3(), 1000), testing::Id3v1("T")});
  testing::WriteFile(path, file);

  NullProgress progress;
  const Document document = Document::Open(path, FrameLimit::kWindow, progress);
  // Report() is read by reference from the Document, so `document` must outlive every use of
  // `report`.
  const AnalysisReport& report = document.Report();
  EXPECT_EQ(report.FileSize, file.size());
  EXPECT_EQ(report.Id3v2Size, 310u);
  EXPECT_TRUE(report.Id3Present);
  EXPECT_EQ(report.Frames.FrameCount, 1000);
  EXPECT_EQ(report.DurationSeconds, 26);  // 1000 x 1152 / 44100 = 26.12
  // Only the frames count as audio: 1000 frames of 417 bytes each, with neither tag included.
  EXPECT_EQ(AudioBytes(report), 417000u);

  // The report keeps length, inode, device and modification time of the opened file, so later
  // operations can tell whether the same unchanged file is still there.
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(report.Source.Length, file.size());
  EXPECT_EQ(report.Source.Inode, status.st_ino);
  EXPECT_EQ(report.Source.Device, status.st_dev);
  EXPECT_EQ(report.Source.ModifiedSeconds, status.st_mtim.tv_sec);
  EXPECT_EQ(report.Source.ModifiedNanoseconds, status.st_mtim.tv_nsec);

  // The mapping and its lock are gone: the file can be mapped for writing.
  EXPECT_TRUE(MapFile(path, MapAccess::kReadWrite).mapped());
}

// Long streams load in full when the frame limit is FrameLimit::kNone; the TooManyFrames row shows
// the other limit refusing a long file.
TEST(DocumentOpen, CommandLineTableTakesLongFiles) {
  testing::TempDir dir;
  const std::string path = dir.File("long.mp3");
  // Quiet frames at 32 kbit/s are 104 bytes each.
  FrameShape small = Quiet(Mp3(32));
  testing::WriteFile(path, testing::MakeFrames(small, 20000));
  NullProgress progress;
  const Document document = Document::Open(path, FrameLimit::kNone, progress);
  EXPECT_EQ(document.Report().Frames.FrameCount, 20000);
  // With no tag in front, frame i starts at i × 104, so the last of 20000 starts at 19999 × 104;
  // this shows the table holds every frame.
  EXPECT_EQ(document.Report().Frames[19999].Offset, 19999u * 104);
}

// Expected messages take their second line from strerror, so they match whatever text the
// platform's C library gives for that errno.
std::string SystemText(int error) {
  return std::strerror(error);
}

// One failure case: `name` labels the test, `make` builds the input in the case's folder and
// returns the path to open, `message` is the exact what() text.
struct FailureRow {
  const char* name;
  std::function<std::string(const testing::TempDir&)> make;  // returns the path
  std::string message;
};
// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const FailureRow& row, std::ostream* os) {
  *os << row.name;
}

class DocumentOpenFailure : public ::testing::TestWithParam<FailureRow> {};

// Open must throw; getting past it records "no error" as a failure. An exception of any other type
// escapes and fails the test as well.
TEST_P(DocumentOpenFailure, ExactMessage) {
  const FailureRow& row = GetParam();
  testing::TempDir dir;
  const std::string path = row.make(dir);
  NullProgress progress;
  try {
    Document::Open(path, FrameLimit::kWindow, progress);
    ADD_FAILURE() << "no error";
  } catch (const trimException& e) {
    EXPECT_EQ(e.what(), row.message);
  }
}

// Writes `bytes` as file.mp3 in `dir` and returns that path; several rows and tests build their
// input with it.
std::string Written(const testing::TempDir& dir, const Bytes& bytes) {
  const std::string path = dir.File("file.mp3");
  testing::WriteFile(path, bytes);
  return path;
}

// A missing path and a folder fail when opening, an empty file opens but cannot be mapped, text
// has no MPEG header, and too few or too many frames are refused after the scan.
INSTANTIATE_TEST_SUITE_P(
    Rows, DocumentOpenFailure,
    ::testing::Values(
        FailureRow{"Missing", [](const testing::TempDir& d) { return d.File("missing.mp3"); },
                   "Failed to open the file\n" + SystemText(ENOENT)},
        FailureRow{"Empty", [](const testing::TempDir& d) { return Written(d, {}); },
                   "Failed to create file mapping\n" + SystemText(EINVAL)},
        FailureRow{"Folder", [](const testing::TempDir& d) { return d.path().string(); },
                   "Failed to open the file\n" + SystemText(EISDIR)},
        FailureRow{"Text",
                   [](const testing::TempDir& d) {
                     // Plain words contain no frame header at all.
                     return Written(d, testing::Text("Just some words.\nNothing else.\n"));
                   },
                   kNoMpegHeaderMessage},
        FailureRow{"TenFrames",
                   [](const testing::TempDir& d) {
                     // Ten valid frames are too few for the file to count as MPEG.
                     return Written(d, testing::MakeFrames(Quiet(Mp3()), 10));
                   },
                   kNotMpegFileMessage},
        FailureRow{"TooManyFrames",
                   [](const testing::TempDir& d) {
                     // One frame past FrameTable::kWindowMaxFrames is refused under
                     // FrameLimit::kWindow.
                     FrameShape small = Quiet(Mp3(32));
                     return Written(d,
                                    testing::MakeFrames(small, FrameTable::kWindowMaxFrames + 1));
                   },
                   kFileTooBigMessage}),
    [](const auto& info) { return std::string(info.param.name); });

// Mode 0 takes away every permission; the open runs inside AsOrdinaryUser so that the permission
// check applies. The lambda returns what() or "(no error)", which never equals the expected text.
TEST(DocumentOpen, UnreadableFile) {
  testing::TempDir dir;
  const std::string path = Written(dir, testing::MakeFrames(Mp3(), 20));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const std::string message = testing::AsOrdinaryUser(dir, [&]() -> std::string {
    NullProgress progress;
    try {
      Document::Open(path, FrameLimit::kWindow, progress);
    } catch (const trimException& e) {
      return e.what();
    }
    return "(no error)";
  });
  EXPECT_EQ(message, "Failed to open the file\n" + SystemText(EACCES));
}

TEST(DocumentOpen, FileBeingCompacted) {
  // Another program holds it for writing: refused, not waited for.
  testing::TempDir dir;
  const std::string path = Written(dir, testing::MakeFrames(Mp3(), 20));
  // `writer` keeps its read-write mapping until the test ends, so the file stays held for the
  // whole Open call.
  const MappedFile writer = MapFile(path, MapAccess::kReadWrite);
  NullProgress progress;
  try {
    Document::Open(path, FrameLimit::kWindow, progress);
    ADD_FAILURE() << "no error";
  } catch (const trimException& e) {
    // EWOULDBLOCK shows Open tries the file without blocking and reports the failure at once.
    EXPECT_EQ(e.what(), "Failed to open the file\n" + SystemText(EWOULDBLOCK));
  }
}

}  // namespace
}  // namespace vestrak
