#pragma once

// The programs the tests take as independent truth: ffprobe and ffmpeg, which
// read MPEG audio with code of their own, and the encoders lame and twolame
// (scripts/install-deps installs all four). One home for finding them,
// running them and reading what they report.
//
// A test that needs one starts with VESTRAK_REQUIRE_TOOLS. When a program is
// missing the test is skipped on a developer's machine, but fails when the
// environment variable CI is set, so that the strongest tests cannot vanish
// from a CI run without anyone noticing.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace vestrak::testing {

// The full path of `program` in one of the folders of PATH, or "" when none
// holds an executable of that name.
std::string FindTool(const std::string& program);

// "" when every one of `programs` is found, else a sentence naming the
// missing ones and how to install them.
std::string MissingTools(std::initializer_list<const char*> programs);

// True when a missing tool must fail a test: CI is set and not empty.
bool ToolsRequired();

struct ToolOutput {
  int status = -1;  // the exit status, or -1 when the program did not exit
  std::string out, err;
};

// Runs `program` (found on PATH) with `arguments`, no shell in between, and
// catches both of its outputs. Throws std::runtime_error when the program
// cannot be found or started.
ToolOutput RunTool(const std::string& program, const std::vector<std::string>& arguments);

// ---- ffprobe and ffmpeg ------------------------------------------------------

// One packet of the first audio stream as ffprobe's demuxer cuts it: for MPEG
// audio, one frame, header included.
struct Packet {
  std::uint64_t offset = 0;  // first byte in the file
  std::uint64_t size = 0;
  bool operator==(const Packet&) const = default;
};
inline void PrintTo(const Packet& p, std::ostream* os) {
  *os << "{" << p.offset << ", " << p.size << "}";
}

// Every packet of the file's first audio stream, in file order.
std::vector<Packet> FfprobePackets(const std::string& path);

// What ffprobe reads of the file's first audio stream with -count_packets.
struct StreamFacts {
  long long packets = -1;        // packets read; -1 when ffprobe gave none
  double duration_seconds = -1;  // the stream's duration; -1 when unknown
};
StreamFacts FfprobeStream(const std::string& path);

// What `ffmpeg -v error` prints while decoding the whole file; "" when every
// frame decodes cleanly.
std::string FfmpegDecodeErrors(const std::string& path);

// ---- sox and lame --------------------------------------------------------------

// Makes the signal `sox_synth` describes (the arguments after "sox -n",
// separated by spaces, such as "synth 3 sine 440 pad 2 2") as 16-bit stereo
// at 44100 Hz, and encodes it with lame at 128 kbit/s into `mp3`. The sound
// itself is left beside it, as `mp3` + ".wav". "" when both went well, else
// what failed.
std::string EncodeWithLame(const std::string& mp3, const std::string& sox_synth);

}  // namespace vestrak::testing

// Skips the running test when a program is missing, or fails it when CI is
// set. Use as the first statement of a test body: VESTRAK_REQUIRE_TOOLS("ffprobe");
#define VESTRAK_REQUIRE_TOOLS(...)                                                             \
  do {                                                                                         \
    const std::string vestrak_missing_tools = ::vestrak::testing::MissingTools({__VA_ARGS__}); \
    if (!vestrak_missing_tools.empty()) {                                                      \
      if (::vestrak::testing::ToolsRequired()) {                                               \
        FAIL() << vestrak_missing_tools << " CI is set, so this test may not be skipped.";     \
      }                                                                                        \
      GTEST_SKIP() << vestrak_missing_tools;                                                   \
    }                                                                                          \
  } while (false)
