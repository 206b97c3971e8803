/*
 * Tests the save path of Document: Plan turns a selection and SaveOptions into a SavePlan, and
 * SaveAs or SaveInPlace writes it. Outputs are checked byte for byte against joins of generated
 * frames. A selection's two numbers are the frames cut from the start and from the end; {3, 2} of
 * 20 keeps frames 3 to 17. WriterTest saves each source both ways and requires identical bytes.
 * WriterFailures keeps one opened Document and injects errors, short transfers or call logging by
 * replacing members of a SystemCalls table. Progress and events are compared through the text
 * RecordingProgress builds.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/document/document.h"
#include "support/frame_builder.h"
#include "support/recording_progress.h"
#include "support/save_result_text.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::CrcWord;
using testing::FrameShape;

using testing::RecordingProgress;

// Frames differ by `seed`, so outputs can be matched to the frames they hold; `crc` chooses the
// kind of CRC word each frame carries.
FrameShape Mp3(std::uint32_t seed, CrcWord crc = CrcWord::kNone) {
  FrameShape shape;
  shape.seed = seed;
  shape.crc = crc;
  return shape;
}

// A stream of `count` distinct frames, each kept apart so tests can say which
// ones the output must hold.
std::vector<Bytes> Frames(int count, CrcWord crc = CrcWord::kNone, std::uint32_t seed = 1) {
  std::vector<Bytes> frames;
  // Seeds run from `seed` to `seed + count - 1`, so two calls with seeds far enough apart give
  // frames that differ.
  for (int i = 0; i < count; ++i) frames.push_back(testing::MakeFrame(Mp3(seed + i, crc)));
  return frames;
}

// Joins frames[first] up to, but not including, frames[last_excluded].
Bytes Concat(const std::vector<Bytes>& frames, std::size_t first, std::size_t last_excluded) {
  Bytes out;
  for (std::size_t i = first; i < last_excluded; ++i) testing::Append(out, frames[i]);
  return out;
}

// Modification time of `path` as stat gives it.
timespec ModifiedTime(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mtim;
}

// One save's result: the output file read back, the outcome, and the progress calls in order.
struct Saved {
  Bytes bytes;
  SaveOutcome outcome;
  std::string calls;
};

class WriterTest : public ::testing::Test {
 protected:
  // Writes `source` to a file, analyses it and saves it either way; the
  // writer must give the same bytes in place and to a new file.
  Saved SaveBothWays(const Bytes& source, std::int64_t begin, std::int64_t end,
                     bool keep_tag = true, bool fix_crc = true, bool info_frame = true) {
    // Save rewrites the source file on each call, so the second save starts again from the
    // unmodified bytes.
    Saved in_place = Save(source, begin, end, false, keep_tag, fix_crc, info_frame);
    Saved new_file = Save(source, begin, end, true, keep_tag, fix_crc, info_frame);
    EXPECT_EQ(in_place.bytes, new_file.bytes) << "in place and to a new file differ";
    return new_file;
  }

  // Writes `source`, opens it under FrameLimit::kWindow, plans the selection with the three
  // options and saves in place or to out.mp3. Removing out.mp3 first keeps a stale output from
  // passing.
  Saved Save(const Bytes& source, std::int64_t begin, std::int64_t end, bool to_new_file,
             bool keep_tag = true, bool fix_crc = true, bool info_frame = true) {
    const std::string path = dir.File("source.mp3");
    const std::string out = dir.File("out.mp3");
    std::filesystem::remove(out);
    testing::WriteFile(path, source);
    NullProgress quiet;
    const Document document = Document::Open(path, FrameLimit::kWindow, quiet);
    SaveOptions options;
    options.KeepTags = keep_tag;
    options.FixMissingCrc = fix_crc;
    options.RebuildInfoFrame = info_frame;
    const SavePlan plan = document.Plan({begin, end}, options);
    RecordingProgress progress;
    const SaveOutcome outcome =
        to_new_file ? document.SaveAs(plan, out, progress) : document.SaveInPlace(plan, progress);
    // A plan with OutputSize 0 is left out in place, because an in-place save never empties the
    // file (see NothingKept).
    if (outcome == SaveOutcome::kWritten && (to_new_file || plan.OutputSize > 0)) {
      EXPECT_EQ(testing::ReadFile(to_new_file ? out : path).size(), plan.OutputSize);
    }
    return {testing::ReadFile(to_new_file ? out : path), outcome, progress.calls};
  }

  testing::TempDir dir;
};

// The source has 300 bytes of junk in front, 50 between frames 9 and 10, and a frame cut to 200 of
// its bytes before the ID3v1 tag. Only whole frames may reach the output.
TEST_F(WriterTest, KeepsOnlyWholeFramesInOrder) {
  const std::vector<Bytes> frames = Frames(20);
  Bytes cut_short = testing::MakeFrame(Mp3(99));
  cut_short.resize(200);
  const Bytes source =
      testing::Join({testing::Junk(300), Concat(frames, 0, 10), testing::Junk(50),
                     Concat(frames, 10, 20), cut_short, testing::Id3v1("Title", "Artist")});
  // Cutting 3 from the start and 2 from the end of 20 keeps frames 3 to 17, Concat(frames, 3, 18);
  // turning the tag option off drops the ID3v1 tag as well.
  EXPECT_EQ(SaveBothWays(source, 0, 0).bytes,
            testing::Join({Concat(frames, 0, 20), testing::Id3v1("Title", "Artist")}));
  EXPECT_EQ(SaveBothWays(source, 3, 2).bytes,
            testing::Join({Concat(frames, 3, 18), testing::Id3v1("Title", "Artist")}));
  EXPECT_EQ(SaveBothWays(source, 3, 2, /*keep_tag=*/false).bytes, Concat(frames, 3, 18));
}

TEST_F(WriterTest, WrappersAndInformationFramesAreLeftOut) {
  const std::vector<Bytes> frames = Frames(15);
  const Bytes stream = Concat(frames, 0, 15);
  // The RIFF header in front is left out, and what remains is the bare stream.
  EXPECT_EQ(
      SaveBothWays(testing::Join({testing::RiffHeader(70, stream.size()), stream}), 0, 0).bytes,
      stream);
  // "Xing" at byte 36 marks this frame as an information frame. It is not counted in the table, so
  // cutting 1 at each end of the 15 frames keeps frames 1 to 13.
  Bytes xing = testing::MakeFrame(Mp3(77));
  std::memcpy(xing.data() + 36, "Xing", 4);
  EXPECT_EQ(SaveBothWays(testing::Join({xing, stream}), 1, 1, true, true, false).bytes,
            Concat(frames, 1, 14));
  // With the information frame rebuilt (the default) a new one of the
  // stream's rate comes first: "Info", since one rate is left.
  const Bytes rebuilt = SaveBothWays(testing::Join({xing, stream}), 1, 1).bytes;
  // The new information frame is 417 bytes, the size of one 128 kbit/s frame here, followed by the
  // 13 kept frames.
  ASSERT_EQ(rebuilt.size(), 417 + 13 * 417u);
  EXPECT_EQ(std::memcmp(rebuilt.data() + 36, "Info", 4), 0);
  EXPECT_EQ(Bytes(rebuilt.begin() + 417, rebuilt.end()), Concat(frames, 1, 14));
}

// ---- a new information frame in front ---------------------------------------

// Frames of 128 and 160 kbit/s (417 and 522 bytes) alternating: a VBR stream
// without an information frame, as earlier saves left them.
std::vector<Bytes> TwoRateFrames(int count) {
  // Even indices are 128 kbit/s (417 bytes) and odd ones 160 kbit/s (522 bytes), each with its own
  // seed.
  std::vector<Bytes> frames;
  for (int i = 0; i < count; ++i) {
    FrameShape shape = Mp3(static_cast<std::uint32_t>(i + 1));
    shape.kbps = i % 2 ? 160 : 128;
    frames.push_back(testing::MakeFrame(shape));
  }
  return frames;
}

// `leading_tag` puts an Id3v2(500) tag in front, `junk` puts 1500 bytes after frame 3, and
// `begin`/`end` are the frames cut.
struct GrowRow {
  const char* name;
  bool leading_tag, junk;
  std::int64_t begin, end;
};
void PrintTo(const GrowRow& row, std::ostream* os) {
  *os << row.name;
}

class NewInfoFrameInPlace : public WriterTest, public ::testing::WithParamInterface<GrowRow> {};

// The new frame (417 bytes) needs more room than lies in front of the first
// kept frame: in place the file grows or the frames move up, and the bytes
// equal those written to a new file.
TEST_P(NewInfoFrameInPlace, GivesTheBytesOfANewFile) {
  const GrowRow& row = GetParam();
  const std::vector<Bytes> frames = TwoRateFrames(20);
  Bytes source = row.leading_tag ? testing::Id3v2(500) : Bytes{};
  testing::Append(source, Concat(frames, 0, 4));
  if (row.junk) testing::Append(source, testing::Junk(1500));
  testing::Append(source, Concat(frames, 4, 20));
  testing::Append(source, testing::Id3v1("Title"));

  const Saved saved = SaveBothWays(source, row.begin, row.end);
  // The 500 given to Id3v2 comes out as a 510-byte tag.
  const std::size_t tag = row.leading_tag ? 510 : 0;
  const Bytes kept =
      Concat(frames, static_cast<std::size_t>(row.begin), static_cast<std::size_t>(20 - row.end));
  // Leading tag, then a 417-byte "Xing" frame (two rates are kept), then the kept frames, then the
  // 128-byte ID3v1 tag.
  ASSERT_EQ(saved.bytes.size(), tag + 417 + kept.size() + 128);
  EXPECT_EQ(Bytes(saved.bytes.begin(), saved.bytes.begin() + static_cast<long>(tag)),
            Bytes(source.begin(), source.begin() + static_cast<long>(tag)));
  EXPECT_EQ(std::memcmp(saved.bytes.data() + tag + 36, "Xing", 4), 0);
  EXPECT_EQ(Bytes(saved.bytes.begin() + static_cast<long>(tag + 417), saved.bytes.end() - 128),
            kept);
  EXPECT_EQ(Bytes(saved.bytes.end() - 128, saved.bytes.end()), testing::Id3v1("Title"));
}

// TailCutWithoutGrowing cuts frame 19, a 522-byte frame, which frees more than the 417 needed.
// HeadCutOfOneFrameIsRoomEnough cuts frame 0, exactly 417 bytes.
INSTANTIATE_TEST_SUITE_P(Rows, NewInfoFrameInPlace,
                         ::testing::Values(GrowRow{"NothingCutTheFileGrows", true, false, 0, 0},
                                           GrowRow{"NothingCutNoTag", false, false, 0, 0},
                                           GrowRow{"TailCutWithoutGrowing", true, false, 0, 1},
                                           // Frames before the junk move up, those after it down.
                                           GrowRow{"JunkMakesRoomFurtherOn", true, true, 0, 2},
                                           GrowRow{"HeadCutOfOneFrameIsRoomEnough", false, true, 1,
                                                   1}),
                         [](const auto& info) { return std::string(info.param.name); });

// With nothing cut and no junk, the new information frame only fits if the file grows. Allocate
// reports ENOSPC, the save throws kGrowFailedMessage with that text, and the file keeps every
// byte.
TEST_F(WriterTest, NoRoomOnTheDiskForTheNewFrameChangesNothing) {
  const std::vector<Bytes> frames = TwoRateFrames(20);
  const Bytes source = testing::Join({Concat(frames, 0, 20), testing::Id3v1("Title")});
  const std::string path = dir.File("full.mp3");
  testing::WriteFile(path, source);
  NullProgress quiet;
  const Document document = Document::Open(path, FrameLimit::kWindow, quiet);
  SystemCalls calls = RealSystemCalls();
  calls.Allocate = [](int, off_t) { return ENOSPC; };
  RecordingProgress progress;
  try {
    document.SaveInPlace(document.Plan({0, 0}, SaveOptions{}), progress, calls);
    ADD_FAILURE() << "saved without room";
  } catch (const trimException& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string(kGrowFailedMessage) + "\n" + std::strerror(ENOSPC));
  }
  EXPECT_EQ(testing::ReadFile(path), source);
}

// `v2` and `v1` choose the tags written around the frames; `keep` is the tag option and applies to
// both.
struct TagRow {
  const char* name;
  bool v2, v1, keep;
};
void PrintTo(const TagRow& row, std::ostream* os) {
  *os << row.name;
}

class WriterTags : public WriterTest, public ::testing::WithParamInterface<TagRow> {};

TEST_P(WriterTags, LeadingAndTrailingTags) {
  const TagRow& row = GetParam();
  // 15 frames cut 2 and 1 keep frames 2 to 13, with or without tags around them.
  const std::vector<Bytes> frames = Frames(15);
  const Bytes v2 = testing::Id3v2(3000);
  const Bytes v1 = testing::Id3v1("Song", "Band", "Album", "2026", "Comment", 17);
  Bytes source;
  if (row.v2) testing::Append(source, v2);
  testing::Append(source, Concat(frames, 0, 15));
  if (row.v1) testing::Append(source, v1);

  Bytes expected;
  if (row.v2 && row.keep) testing::Append(expected, v2);
  testing::Append(expected, Concat(frames, 2, 14));
  if (row.v1 && row.keep) testing::Append(expected, v1);
  EXPECT_EQ(SaveBothWays(source, 2, 1, row.keep).bytes, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriterTags,
                         ::testing::Values(TagRow{"Id3v1Kept", false, true, true},
                                           TagRow{"Id3v1Dropped", false, true, false},
                                           TagRow{"Id3v2Kept", true, false, true},
                                           TagRow{"Id3v2Dropped", true, false, false},
                                           TagRow{"BothKept", true, true, true},
                                           TagRow{"BothDropped", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames built with CrcWord::kCorrect stand for the bytes an encoder computing CRC words would
// write.
TEST_F(WriterTest, FillsInCrcWordsOnlyWhenEveryStoredWordIsZero) {
  const std::vector<Bytes> zero = Frames(12, CrcWord::kZero);
  const std::vector<Bytes> correct = Frames(12, CrcWord::kCorrect);
  // All zero: every word is filled in, giving what an encoder computing them writes.
  EXPECT_EQ(SaveBothWays(Concat(zero, 0, 12), 0, 0).bytes, Concat(correct, 0, 12));
  // Unless the option is off.
  EXPECT_EQ(SaveBothWays(Concat(zero, 0, 12), 0, 0, true, /*fix_crc=*/false).bytes,
            Concat(zero, 0, 12));

  // Mixed protection: the frames without a CRC word stay as they are.
  const std::vector<Bytes> plain = Frames(12, CrcWord::kNone, 100);
  // Six frames with zero CRC words then six without protection; only the first six get their
  // words.
  const Bytes mixed = testing::Join({Concat(zero, 0, 6), Concat(plain, 0, 6)});
  EXPECT_EQ(SaveBothWays(mixed, 0, 0).bytes,
            testing::Join({Concat(correct, 0, 6), Concat(plain, 0, 6)}));

  // One stored word that is not zero: nothing is repaired.
  Bytes one_set = testing::Join({Concat(zero, 0, 11), correct[11]});
  EXPECT_EQ(SaveBothWays(one_set, 0, 0).bytes, one_set);
}

// A rewrite in place with nothing cut, no junk and tags kept would reproduce the file's own bytes.
// The save reports kUnchanged and calls no progress at all.
TEST_F(WriterTest, InPlaceShortcutTouchesNothing) {
  const std::string path = dir.File("clean.mp3");
  const Bytes source = testing::Join({Concat(Frames(12), 0, 12), testing::Id3v1("Keep me")});
  testing::WriteFile(path, source);
  // In utimensat the first time is access and the second is modification; the odd nanoseconds show
  // below that the file's date was never set.
  const timespec old_times[2] = {{1000000000, 111}, {1000000000, 222222222}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);

  NullProgress quiet;
  const Document document = Document::Open(path, FrameLimit::kWindow, quiet);
  RecordingProgress progress;
  EXPECT_EQ(document.SaveInPlace(document.Plan({0, 0}, SaveOptions{}), progress),
            SaveOutcome::kUnchanged);
  EXPECT_EQ(progress.calls, "");
  EXPECT_EQ(testing::ReadFile(path), source);
  EXPECT_EQ(ModifiedTime(path).tv_nsec, 222222222);

  // To a new file it is still written, frame by frame.
  EXPECT_EQ(Save(source, 0, 0, true).bytes, source);
}

// Cutting all 12 frames with tags dropped would leave nothing, and in place the file stays as it
// was. Cutting 6 and 6 leaves only the ID3v1 tag, or an empty new file without it.
TEST_F(WriterTest, NothingKept) {
  const std::vector<Bytes> frames = Frames(12);
  const Bytes tag = testing::Id3v1("Only the tag");
  const Bytes source = testing::Join({testing::Junk(10), Concat(frames, 0, 12), tag});
  // In place, with nothing at all to keep, the file is not emptied.
  EXPECT_EQ(Save(source, 12, 0, false, /*keep_tag=*/false).bytes, source);
  EXPECT_EQ(Save(source, 6, 6, false, true).bytes, tag);
  EXPECT_EQ(Save(source, 6, 6, true, true).bytes, tag);
  EXPECT_TRUE(Save(source, 6, 6, true, false).bytes.empty());
}

// Each batch of 256 frames ends with "at" the last index reached and a "messages" event; the final
// report is at the total. Only the in-place save whose frames stay where they are adds a "pause"
// after each batch. Cutting 100 of 600 leaves 500 to report.
TEST_F(WriterTest, ProgressAndEventsEvery256Frames) {
  const Bytes source = testing::MakeFrames(Mp3(1), 600);
  // In place with nothing to move: a pause after each batch of 256.
  Saved in_place = Save(testing::Join({source, testing::Junk(10)}), 0, 0, false);
  EXPECT_EQ(in_place.calls, "reset600 at255 messages pause at511 messages pause at600 ");
  Saved moved = Save(testing::Join({testing::Junk(10), source}), 0, 0, false);
  EXPECT_EQ(moved.calls, "reset600 at255 messages at511 messages at600 ");
  Saved new_file = Save(source, 0, 100, true);
  EXPECT_EQ(new_file.calls, "reset500 at255 messages at500 ");
}

TEST_F(WriterTest, DatesFollowTheOption) {
  const std::string path = dir.File("dated.mp3");
  // Ten bytes of junk plus a cut first frame make sure the save rewrites the file.
  testing::WriteFile(path, testing::Join({testing::Junk(10), testing::MakeFrames(Mp3(1), 12)}));
  const timespec old_times[2] = {{1200000000, 5}, {1100000000, 123456789}};
  for (bool preserve : {true, false}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    NullProgress progress;
    const Document document = Document::Open(path, FrameLimit::kWindow, progress);
    SaveOptions options;
    options.PreserveDate = preserve;
    document.SaveInPlace(document.Plan({1, 0}, options), progress);
    struct stat status {};
    ::stat(path.c_str(), &status);
    if (preserve) {
      // With the option on, the modification time goes back to the one set above, down to the
      // nanosecond; with it off, it is later.
      EXPECT_EQ(status.st_mtim.tv_sec, 1100000000);
      EXPECT_EQ(status.st_mtim.tv_nsec, 123456789);
    } else {
      EXPECT_GT(status.st_mtim.tv_sec, 1100000000);
    }
  }
}

// SetModifiedTime on a read-only descriptor changes the modification time and leaves the access
// time set before.
TEST_F(WriterTest, RestoringTheDateLeavesTheAccessTime) {
  const std::string path = dir.File("times.mp3");
  testing::WriteFile(path, testing::Junk(10));
  const timespec times[2] = {{1200000000, 5}, {1300000000, 6}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_EQ(RealSystemCalls().SetModifiedTime(fd, {1100000000, 123456789}), 0);
  ::close(fd);
  struct stat status {};
  ::stat(path.c_str(), &status);
  EXPECT_EQ(status.st_atim.tv_sec, 1200000000);
  EXPECT_EQ(status.st_atim.tv_nsec, 5);
  EXPECT_EQ(status.st_mtim.tv_sec, 1100000000);
  EXPECT_EQ(status.st_mtim.tv_nsec, 123456789);
}

// Each test works on song.mp3: 300 frames of 417 bytes after `junk` bytes. It saves `selection` to
// out.mp3, or in place when `in_place` is set.
class WriterFailures : public WriterTest {
 protected:
  void SetUp() override {
    source = dir.File("song.mp3");
    // By default ten bytes of junk, so frames are written rather than copied by the kernel.
    MakeSource(10);
    destination = dir.File("out.mp3");
  }

  // 300 frames after `junk_length` bytes of junk. With a page of junk the
  // frames keep their place in their pages when the junk is left out, so the
  // kernel copies them; with 10 bytes they are written.
  void MakeSource(std::size_t junk_length) {
    junk = static_cast<std::ptrdiff_t>(junk_length);
    source_bytes = testing::Join({testing::Junk(junk_length), testing::MakeFrames(Mp3(1), 300)});
    testing::WriteFile(source, source_bytes);
    NullProgress quiet;
    // `document` is an optional so each MakeSource can replace it with a fresh open of the new
    // source.
    document = Document::Open(source, FrameLimit::kWindow, quiet);
  }
  static constexpr std::size_t kPageOfJunk = 4096;

  // Saves the selection to `destination`, or in place when `in_place`.
  std::string Fails(const SystemCalls& calls = RealSystemCalls()) {
    // Gives "(saved)" on success, otherwise the error text; RecordingProgress collects calls over
    // every save of a test.
    return testing::SaveResultText(*document, selection, in_place, destination, progress, calls);
  }

  // Output size of the plan under default options, for comparing against the file written.
  std::uint64_t OutputSize() const { return document->Plan(selection, SaveOptions{}).OutputSize; }

  Bytes source_bytes;
  std::ptrdiff_t junk = 0;
  std::string source;
  std::optional<Document> document;
  std::string destination;
  Selection selection;
  bool in_place = false;
  RecordingProgress progress;
};

// A symlink, a hard link, a relative path after changing the working folder, and a path through
// sub/.. all name the source. Each must be refused, so the check goes by the file itself, not by
// the path text. `sub` must exist for the ".." path to resolve.
TEST_F(WriterFailures, DestinationThatIsTheSourceByAnotherPath) {
  std::filesystem::create_symlink(source, dir.File("link.mp3"));
  std::filesystem::create_hard_link(source, dir.File("hard.mp3"));
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path());
  for (const std::string& other : {dir.File("link.mp3"), dir.File("hard.mp3"),
                                   std::string("./song.mp3"), dir.File("sub/../song.mp3")}) {
    std::filesystem::create_directories(dir.File("sub"));
    destination = other;
    EXPECT_EQ(Fails(), kCantSaveToSourceMessage) << other;
  }
  // Restores the working folder for later tests.
  std::filesystem::current_path(here);
  EXPECT_EQ(progress.calls, "");  // refused before the writing starts
  EXPECT_EQ(testing::ReadFile(source), source_bytes);
}

TEST_F(WriterFailures, UnwritableDestination) {
  destination = dir.File("no/such/folder/out.mp3");
  EXPECT_EQ(Fails(), std::string(kCantOpenDestinationMessage) + "\nNo such file or directory");
  // The selection is checked and progress reset to 300 before the destination open fails; the
  // source stays as it was.
  EXPECT_EQ(progress.calls, "reset300 ");
  EXPECT_EQ(testing::ReadFile(source), source_bytes);
}

TEST_F(WriterFailures, ExistingDestinationIsReplaced) {
  testing::WriteFile(destination, testing::Junk(100000));
  EXPECT_EQ(Fails(), "(saved)");
  // The size check shows the old 100000 bytes are cut off, not only written over at the start.
  EXPECT_EQ(testing::ReadFile(destination).size(), OutputSize());
}

TEST_F(WriterFailures, SourceChangedSinceAnalysis) {
  // One appended byte changes the length from the one recorded at open; both ways are refused
  // before any progress or output.
  Bytes changed = source_bytes;
  changed.push_back(0);
  testing::WriteFile(source, changed);
  EXPECT_EQ(Fails(), kSourceChangedMessage);
  in_place = true;
  selection.Begin = 5;
  EXPECT_EQ(Fails(), kSourceChangedMessage);
  EXPECT_EQ(progress.calls, "");
  EXPECT_FALSE(std::filesystem::exists(destination));
  EXPECT_EQ(testing::ReadFile(source), changed);

  // Same length, other time: rewritten by another program.
  testing::WriteFile(source, source_bytes);
  // UTIME_OMIT leaves the access time; only the modification time changes, to 1000 seconds.
  const timespec other[2] = {{0, UTIME_OMIT}, {1000, 0}};
  ::utimensat(AT_FDCWD, source.c_str(), other, 0);
  EXPECT_EQ(Fails(), kSourceChangedMessage);
}

TEST_F(WriterFailures, SelectionLargerThanTheStream) {
  // 200 plus 101 frames cut is more than the stream's 300.
  selection = {200, 101};
  EXPECT_EQ(Fails(), kSelectionTooLargeMessage);
  in_place = true;
  EXPECT_EQ(Fails(), kSelectionTooLargeMessage);
  EXPECT_EQ(progress.calls, "");
}

TEST_F(WriterFailures, ReadOnlySourceInPlace) {
  SystemCalls calls = RealSystemCalls();
  // The replacement also checks that in place the source is asked for read and write access.
  calls.Open = [](const char*, int flags, mode_t) {
    EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
    errno = EACCES;
    return -1;
  };
  in_place = true;
  // Cutting one frame makes the in-place save need to write.
  selection.Begin = 1;
  EXPECT_EQ(Fails(calls), "Access to file is denied (write protected?)\nPermission denied");
  EXPECT_EQ(progress.calls, "");  // the window keeps the file open
}

TEST_F(WriterFailures, WriteErrorKeepsWhatWasWritten) {
  // The first batch of 256 frames goes out, the second finds the disk full,
  // whether the kernel copies the frames or they are written.
  for (const bool kernel_copy : {true, false}) {
    SCOPED_TRACE(kernel_copy ? "copied by the kernel" : "written");
    MakeSource(kernel_copy ? kPageOfJunk : 10);
    std::filesystem::remove(destination);
    progress.calls.clear();
    SystemCalls calls = RealSystemCalls();
    int batches = 0;
    // One counter spans both Writev and CopyRange, so whichever carries the batches, the second
    // batch fails with ENOSPC.
    const auto full_at_second = [&batches] {
      if (++batches < 2) return false;
      errno = ENOSPC;
      return true;
    };
    calls.Writev = [&](int fd, const iovec* pieces, int count) -> ssize_t {
      return full_at_second() ? -1 : ::writev(fd, pieces, count);
    };
    if (kernel_copy) {
      const auto copy = calls.CopyRange;
      calls.CopyRange = [&, copy](int in, off_t* offset, int out, std::size_t length) -> ssize_t {
        return full_at_second() ? -1 : copy(in, offset, out, length);
      };
    } else {
      // Without CopyRange every batch is written.
      calls.CopyRange = nullptr;
    }
    EXPECT_EQ(Fails(calls), "Error writing file!\nNo space left on device");
    EXPECT_EQ(progress.calls, "reset300 at255 messages ");
    // The first batch of 256 frames stays in the destination.
    EXPECT_EQ(testing::ReadFile(destination).size(), 256u * 417);
  }
}

TEST_F(WriterFailures, ShortWritesAndCopiesAreCarriedOn) {
  SystemCalls calls = RealSystemCalls();
  calls.CopyRange = nullptr;
  // Only the first piece is written, 1000 bytes at most, so the writer must go on with the rest of
  // that piece and with the pieces after it.
  calls.Writev = [](int fd, const iovec* pieces, int) -> ssize_t {
    // At most 1000 bytes at a time, as a slow or interrupted device might.
    const std::size_t length = std::min<std::size_t>(pieces[0].iov_len, 1000);
    return ::write(fd, pieces[0].iov_base, length);
  };
  EXPECT_EQ(Fails(calls), "(saved)");
  // The output is the source without its junk.
  EXPECT_EQ(testing::ReadFile(destination), Bytes(source_bytes.begin() + junk, source_bytes.end()));

  MakeSource(kPageOfJunk);
  calls = RealSystemCalls();
  const auto copy = calls.CopyRange;
  int copies = 0;
  // Each copy moves at most 5000 bytes, so a batch of 256 × 417 bytes takes several calls.
  calls.CopyRange = [&](int in, off_t* offset, int out, std::size_t length) {
    ++copies;
    return copy(in, offset, out, std::min<std::size_t>(length, 5000));
  };
  EXPECT_EQ(Fails(calls), "(saved)");
  EXPECT_GT(copies, 1);
  EXPECT_EQ(testing::ReadFile(destination), Bytes(source_bytes.begin() + junk, source_bytes.end()));
}

TEST_F(WriterFailures, OnlyFramesInStepWithTheirPagesAreCopiedByTheKernel) {
  struct Case {
    std::size_t junk;
    bool prefault_fails;
    bool copied;
  };
  // Ten bytes of junk put frames out of step with their pages, so they are written, also when
  // prefaulting fails. A page of junk keeps them in step, so they are copied. 2 × 4096 + 417 bytes
  // of junk puts frame 0 at 417 past a page start while its output place is 0, so they are
  // written.
  for (const Case c : {Case{10, false, false}, Case{10, true, false},
                       Case{kPageOfJunk, false, true}, Case{2 * kPageOfJunk + 417, false, false}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.junk << " bytes of junk" << (c.prefault_fails ? ", no prefault" : ""));
    MakeSource(c.junk);
    SystemCalls calls = RealSystemCalls();
    const SystemCalls& real = RealSystemCalls();
    std::size_t copied = 0, prefaulted = 0;
    calls.CopyRange = [&](int in, off_t* offset, int out, std::size_t length) {
      const ssize_t done = real.CopyRange(in, offset, out, length);
      if (done > 0) copied += static_cast<std::size_t>(done);
      return done;
    };
    calls.Prefault = [&](const void* address, std::size_t length) {
      prefaulted += length;
      if (!c.prefault_fails) return real.Prefault(address, length);
      errno = EINVAL;  // a kernel that does not know the advice
      return -1;
    };
    EXPECT_EQ(Fails(calls), "(saved)");
    EXPECT_EQ(testing::ReadFile(destination),
              Bytes(source_bytes.begin() + junk, source_bytes.end()));
    // The first batch of 256 frames is copied; the last 44 are too few to be
    // worth a copy. Whatever is not copied is written, its pages mapped first.
    EXPECT_EQ(copied, c.copied ? 256u * 417 : 0);
    // Every frame byte is either copied or prefaulted before writing, and a failing Prefault does
    // not stop the save.
    EXPECT_EQ(copied + prefaulted, 300u * 417);
  }
}

TEST_F(WriterFailures, FileSystemsThatCannotCopyFallBackToWriting) {
  MakeSource(kPageOfJunk);
  SystemCalls calls = RealSystemCalls();
  int refusals = 0;
  // EXDEV refuses the copy, and the save falls back to writing for the rest of the frames.
  calls.CopyRange = [&refusals](int, off_t*, int, std::size_t) -> ssize_t {
    ++refusals;
    errno = EXDEV;
    return -1;
  };
  EXPECT_EQ(Fails(calls), "(saved)");
  EXPECT_EQ(refusals, 1);  // asked once, then never again in this save
  EXPECT_EQ(testing::ReadFile(destination), Bytes(source_bytes.begin() + junk, source_bytes.end()));
}

TEST_F(WriterFailures, SourceEndingEarlyWhileCopying) {
  MakeSource(kPageOfJunk);
  SystemCalls calls = RealSystemCalls();
  // A copy returning 0 bytes means the source ended sooner than analysed; only the initial
  // progress reset happens.
  calls.CopyRange = [](int, off_t*, int, std::size_t) -> ssize_t { return 0; };
  EXPECT_EQ(Fails(calls), kChangedWhileMappedMessage);
  EXPECT_EQ(progress.calls, "reset300 ");
}

TEST_F(WriterFailures, TruncateError) {
  SystemCalls calls = RealSystemCalls();
  // Truncate fails with EIO after the frames have moved.
  calls.Truncate = [](int, off_t) {
    errno = EIO;
    return -1;
  };
  in_place = true;
  selection.Begin = 1;
  EXPECT_EQ(Fails(calls), "Failed to cut the file to its new length\nInput/output error");
  // The kept frames lie compacted at the start, the old bytes follow.
  const Bytes now = testing::ReadFile(source);
  // The file keeps its old length; its first 299 frames equal the source's from offset 10 + 417,
  // past the junk and the cut first frame.
  ASSERT_EQ(now.size(), source_bytes.size());
  EXPECT_TRUE(std::equal(now.begin(), now.begin() + 299 * 417, source_bytes.begin() + 10 + 417));
}

// In place the moved frames reach the disk before the file is cut, the cut
// and the date go through the descriptor that holds the exclusive lock, and
// the view is released only after both.
class InPlaceOrder : public WriterFailures {
 protected:
  // Wraps the real calls so each logs into `order`. `locked_fd` is the descriptor that took
  // LOCK_EX, so cuts, dates and closes can be told apart by descriptor.
  SystemCalls Noting() {
    SystemCalls calls = RealSystemCalls();
    const SystemCalls& real = RealSystemCalls();
    calls.Flock = [this, &real](int fd, int operation) {
      if (operation & LOCK_EX) locked_fd = fd;
      order += "lock ";
      return real.Flock(fd, operation);
    };
    calls.SyncRange = [this, &real](void* address, std::size_t length) {
      order += "sync ";
      synced_length = length;
      return real.SyncRange(address, length);
    };
    calls.Truncate = [this, &real](int fd, off_t length) {
      order += fd == locked_fd ? "cut(locked) " : "cut(other) ";
      return real.Truncate(fd, length);
    };
    calls.SetModifiedTime = [this, &real](int fd, const timespec& time) {
      order += fd == locked_fd ? "date(locked) " : "date(other) ";
      return real.SetModifiedTime(fd, time);
    };
    calls.Munmap = [this, &real](void* address, std::size_t length) {
      order += "unmap ";
      return real.Munmap(address, length);
    };
    calls.Close = [this, &real](int fd) {
      order += fd == locked_fd ? "unlock " : "close ";
      return real.Close(fd);
    };
    return calls;
  }

  std::string order;
  int locked_fd = -1;
  std::size_t synced_length = 0;
};

TEST_F(InPlaceOrder, SyncThenCutThenDateThenRelease) {
  const SystemCalls calls = Noting();
  in_place = true;
  // Cutting 1 and 2 of 300 keeps 297 frames, moved down to offset 0 from 10 + 417.
  selection = {1, 2};
  EXPECT_EQ(Fails(calls), "(saved)");
  EXPECT_EQ(order, "lock sync cut(locked) date(locked) unmap unlock ");
  // Everything from the first moved byte to the new end, from a page start.
  EXPECT_EQ(synced_length, 297u * 417);
  EXPECT_EQ(testing::ReadFile(source),
            Bytes(source_bytes.begin() + 10 + 417, source_bytes.begin() + 10 + 298 * 417));
}

TEST_F(InPlaceOrder, AnEndCutMovesNothingAndSyncsNothing) {
  // Junk-free source: cutting the end only moves no byte.
  source_bytes = testing::MakeFrames(Mp3(1), 300);
  testing::WriteFile(source, source_bytes);
  NullProgress quiet;
  document = Document::Open(source, FrameLimit::kWindow, quiet);
  const SystemCalls calls = Noting();
  in_place = true;
  selection = {0, 10};
  EXPECT_EQ(Fails(calls), "(saved)");
  // Without junk, cutting only the end leaves every kept byte in place, so no sync is logged, and
  // the file is cut to 290 × 417 bytes.
  EXPECT_EQ(order, "lock cut(locked) date(locked) unmap unlock ");
  EXPECT_EQ(testing::ReadFile(source).size(), 290u * 417);
}

TEST_F(InPlaceOrder, AFailedSyncLeavesTheFileAtItsLength) {
  SystemCalls calls = Noting();
  // The sync reports EIO.
  calls.SyncRange = [this](void*, std::size_t) {
    order += "sync ";
    errno = EIO;
    return -1;
  };
  in_place = true;
  selection.Begin = 1;
  // The save throws, then still unmaps and unlocks, and the file keeps its full length.
  EXPECT_EQ(Fails(calls), "Error writing file!\nInput/output error");
  EXPECT_EQ(order, "lock sync unmap unlock ");  // never cut, never dated
  EXPECT_EQ(testing::ReadFile(source).size(), source_bytes.size());
}

}  // namespace
}  // namespace vestrak
