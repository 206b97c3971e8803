// Whatever lies on a user's disk, given to the analysis and to vestrak-cli:
// each input ends in its exact message (or is taken, where it is good input
// in an odd place), and no command leaves the input changed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "core/base/error.h"
#include "core/document/document.h"
#include "core/scan/analyse_file.h"
#include "support/as_ordinary_user.h"
#include "support/frame_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "text/display_text.h"

namespace vestrak {
namespace {

using testing::Bytes;
using testing::FrameShape;
using testing::TempDir;

constexpr std::uint32_t kMebibyte = 1u << 20;

// ---- inputs ----------------------------------------------------------------

// The input a row makes in its folder: the name to give, and for good input
// the bytes a trim without cuts must write.
struct Input {
  std::string name;
  Bytes trimmed;
};

Bytes Stream(int frames) {
  FrameShape shape;
  shape.kbps = 32;  // 104-byte frames keep the files small
  return testing::MakeFrames(shape, frames);
}

Input WriteInput(const TempDir& dir, const std::string& name, const Bytes& bytes,
                 const Bytes& trimmed = {}) {
  testing::WriteFile(dir.File(name), bytes);
  return {name, trimmed};
}

// Bytes of every value, the same on every run.
Bytes RandomBytes(std::size_t length, std::uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes out(length);
  for (auto& b : out) b = static_cast<std::uint8_t>(generator() >> 24);
  return out;
}

// A baseline JPEG as cameras write it: SOI, APP0 "JFIF", a quantisation
// table, a frame header, a Huffman table, the scan with its 0xFF bytes stuffed
// with 0x00, and EOI. Marker bytes 0xFF 0xE0 look like an MPEG sync.
Bytes Jpeg() {
  Bytes out = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00, 0x01, 0x01,
               0x00, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  for (int i = 0; i < 64; ++i) out.push_back(static_cast<std::uint8_t>(1 + i % 50));
  testing::Append(out, {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11,
                        0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01});
  // The rest of the 16 code-length counts, then the one symbol.
  testing::Append(out, testing::Filled(16, 0x00));
  testing::Append(out, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
  for (std::uint8_t b : RandomBytes(4000, 99)) {
    out.push_back(b);
    if (b == 0xFF) out.push_back(0x00);
  }
  testing::Append(out, {0xFF, 0xD9});
  return out;
}

// ---- running vestrak-cli ----------------------------------------------------

using Result = testing::ProgramResult;

Result RunCli(const TempDir& dir, const std::string& arguments, bool as_ordinary_user) {
  return testing::RunProgram(dir, VESTRAK_CLI_PATH, arguments, as_ordinary_user);
}

// The error box's rule, which the command line follows.
std::string Shown(const std::string& message) {
  return message.back() > '.' ? message + "." : message;
}

// ---- what is left ------------------------------------------------------------

// What a command could have changed about the input: its type, bytes,
// permissions and modification time, and where a link points.
std::string Snapshot(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return "missing";
  std::string text = std::to_string(status.st_mode) + " " + std::to_string(status.st_size) + " " +
                     std::to_string(status.st_mtim.tv_sec) + "." +
                     std::to_string(status.st_mtim.tv_nsec);
  if (S_ISLNK(status.st_mode)) {
    const std::filesystem::path target = std::filesystem::read_symlink(path);
    return text + " -> " + target.string() + " / " +
           Snapshot((std::filesystem::path(path).parent_path() / target).string());
  }
  if (S_ISREG(status.st_mode)) {
    ::chmod(path.c_str(), status.st_mode | S_IRUSR);  // root reads it anyway; the mode is noted
    const Bytes bytes = testing::ReadFile(path);
    ::chmod(path.c_str(), status.st_mode);
    text += " " + std::string(bytes.begin(), bytes.end());
  }
  return text;
}

// ---- the table ---------------------------------------------------------------

struct BadInput {
  const char* name;
  std::function<Input(const TempDir&)> make;
  // What the window's analysis throws, and what vestrak-cli reports after
  // "NAME: "; empty when the input is taken.
  std::string core_message;
  std::string cli_message;
  std::int64_t cli_frames = -1;  // frames vestrak-cli finds when it takes the input
  bool as_ordinary_user = false;
};

void PrintTo(const BadInput& row, std::ostream* out) {
  *out << row.name;
}

const std::string kOpenFailed = "Failed to open the file\n";

const BadInput kBadInputs[] = {
    {"EmptyFile", [](const TempDir& d) { return WriteInput(d, "empty.mp3", {}); },
     "Failed to create file mapping\nInvalid argument",
     "Failed to create file mapping\nInvalid argument"},
    {"OneByte", [](const TempDir& d) { return WriteInput(d, "one.mp3", {0xFF}); },
     kNoMpegHeaderMessage, kNoMpegHeaderMessage},
    {"FourBytesOfSync",
     [](const TempDir& d) {
       return WriteInput(d, "four.mp3", {0xFF, 0xFB, 0x90, 0x64});
     },
     kNoMpegHeaderMessage, kNoMpegHeaderMessage},
    {"TextFile",
     [](const TempDir& d) {
       std::string text;
       for (int i = 0; i < 200; ++i) text += "Track " + std::to_string(i) + ": not music\n";
       return WriteInput(d, "notes.mp3", testing::Text(text));
     },
     kNoMpegHeaderMessage, kNoMpegHeaderMessage},
    {"Jpeg", [](const TempDir& d) { return WriteInput(d, "photo.mp3", Jpeg()); },
     kNoMpegHeaderMessage, kNoMpegHeaderMessage},
    // A header found in random bytes starts a stream only when another
    // follows its frame: none does here, so no header is found at all.
    {"RandomMebibyte",
     [](const TempDir& d) { return WriteInput(d, "random.mp3", RandomBytes(kMebibyte, 2024)); },
     kNoMpegHeaderMessage, kNoMpegHeaderMessage},
    {"AllBytesFF",
     [](const TempDir& d) { return WriteInput(d, "ff.mp3", testing::Filled(65536, 0xFF)); },
     kNoMpegHeaderMessage, kNoMpegHeaderMessage},
    {"TenFrames", [](const TempDir& d) { return WriteInput(d, "ten.mp3", Stream(10)); },
     kNotMpegFileMessage, kNotMpegFileMessage},
    // The window's table holds 16383 frames; the command line's has no such limit.
    {"Frames16384",
     [](const TempDir& d) {
       const Bytes stream = Stream(16384);
       return WriteInput(d, "long.mp3", stream, stream);
     },
     kFileTooBigMessage, "", 16384},
    {"HeaderAtOneMebibyte",
     [](const TempDir& d) {
       return WriteInput(d, "late.mp3", testing::Join({testing::Filled(kMebibyte, 0), Stream(20)}));
     },
     kNoMpegHeaderMessage, kNoMpegHeaderMessage},
    {"HeaderOneByteBeforeOneMebibyte",
     [](const TempDir& d) {
       const Bytes stream = Stream(20);
       return WriteInput(d, "early.mp3", testing::Join({testing::Filled(kMebibyte - 1, 0), stream}),
                         stream);
     },
     "", "", 20},
    {"LastFrameOneByteShort",
     [](const TempDir& d) {
       Bytes stream = Stream(20);
       const Bytes whole(stream.begin(), stream.end() - 104);
       stream.pop_back();
       return WriteInput(d, "cut.mp3", stream, whole);
     },
     "", "", 19},
    {"TagOnly",
     [](const TempDir& d) { return WriteInput(d, "tag.mp3", testing::Id3v1("Only a tag")); },
     kNoMpegHeaderMessage, kNoMpegHeaderMessage},
    {"Unreadable",
     [](const TempDir& d) {
       Input input = WriteInput(d, "locked.mp3", Stream(20));
       ::chmod(d.File(input.name).c_str(), 0);
       return input;
     },
     kOpenFailed + "Permission denied", kOpenFailed + "Permission denied", -1, true},
    {"Directory",
     [](const TempDir& d) {
       std::filesystem::create_directory(d.File("folder.mp3"));
       return Input{"folder.mp3", {}};
     },
     kOpenFailed + "Is a directory", kOpenFailed + "Is a directory"},
    {"SpacesAndNonAsciiInThePath",
     [](const TempDir& d) {
       std::filesystem::create_directory(d.File("my music"));
       const Bytes stream = Stream(20);
       return WriteInput(d, "my music/Sœur – 日本 (live).mp3", stream, stream);
     },
     "", "", 20},
    {"SymbolicLink",
     [](const TempDir& d) {
       const Bytes stream = Stream(20);
       WriteInput(d, "target.mp3", stream);
       std::filesystem::create_symlink("target.mp3", d.File("link.mp3"));
       return Input{"link.mp3", stream};
     },
     "", "", 20},
    {"DanglingSymbolicLink",
     [](const TempDir& d) {
       std::filesystem::create_symlink("gone.mp3", d.File("dangling.mp3"));
       return Input{"dangling.mp3", {}};
     },
     kOpenFailed + "No such file or directory", kOpenFailed + "No such file or directory"},
};

class BadInputs : public ::testing::TestWithParam<BadInput> {};

std::string AnalyseInWindow(const std::string& path) {
  NullProgress progress;
  try {
    Document::Open(path, FrameLimit::kWindow, progress);
  } catch (const trimException& e) {
    return e.what();
  }
  return "";
}

TEST_P(BadInputs, ExactMessageAndTheInputLeftAsItWas) {
  const BadInput& row = GetParam();
  TempDir dir;
  const Input input = row.make(dir);
  const std::string path = dir.File(input.name);
  const std::string quoted = "'" + input.name + "'";
  const std::string before = Snapshot(path);
  const bool as_user = row.as_ordinary_user;

  // The core, as the window opens a file.
  const std::string core = as_user
                               ? testing::AsOrdinaryUser(dir, [&] { return AnalyseInWindow(path); })
                               : AnalyseInWindow(path);
  EXPECT_EQ(core, row.core_message);

  const bool taken = row.cli_message.empty();
  Result r = RunCli(dir, "info " + quoted, as_user);
  if (taken) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, input.name + ": " + Shown(row.cli_message) + "\n");
  }

  r = RunCli(dir, "info --json " + quoted, as_user);
  const nlohmann::json json = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(json.is_array() && json.size() == 1) << r.out;
  EXPECT_EQ(json[0]["file"], input.name);
  if (taken) {
    EXPECT_EQ(json[0]["frames"], row.cli_frames);
  } else {
    EXPECT_EQ(json[0]["error"], row.cli_message);
  }

  // A trim to a new file writes the kept frames, or nothing at all.
  r = RunCli(dir, "trim -o out.mp3 " + quoted, as_user);
  if (taken) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::ReadFile(dir.File("out.mp3")), input.trimmed);
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, input.name + ": " + Shown(row.cli_message) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp3")));
  }

  // In place, bad input must not cost a byte of the file.
  if (!taken) {
    r = RunCli(dir, "trim --begin 1 --in-place " + quoted, as_user);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, input.name + ": " + Shown(row.cli_message) + "\n");
  }
  EXPECT_EQ(Snapshot(path), before);
}

INSTANTIATE_TEST_SUITE_P(Robustness, BadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Compacting through a link changes the file it points to and leaves the
// link a link.
TEST(BadInputs, InPlaceThroughASymbolicLink) {
  TempDir dir;
  const Bytes stream = Stream(20);
  testing::WriteFile(dir.File("target.mp3"), testing::Join({testing::Junk(50), stream}));
  std::filesystem::create_symlink("target.mp3", dir.File("link.mp3"));
  const Result r = RunCli(dir, "trim --begin 1 --in-place link.mp3", false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.mp3")));
  EXPECT_EQ(testing::ReadFile(dir.File("target.mp3")), Bytes(stream.begin() + 104, stream.end()));
}

}  // namespace
}  // namespace vestrak
