// The document's decoded silence proposal maps the file again: it must be
// the file that was analysed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/document/document.h"
#include "support/frame_builder.h"
#include "support/real_files.h"
#include "support/temp_dir.h"

namespace vestrak {
namespace {

using testing::Bytes;

// A default frame shape with zero payload, `count` frames long and with no tags.
Bytes QuietFrames(int count) {
  testing::FrameShape shape;
  shape.payload = testing::Payload::kZeros;  // decodes to exact zeros
  return testing::MakeFrames(shape, count);
}

// Turns the outcome of a decoded-silence proposal into text: the trimException's what() or "(no
// error)", so a missing refusal shows up as a failed comparison.
std::string MessageOf(const Document& document) {
  try {
    document.ProposeDecodedSilence(DecodedSilenceSettings{});
  } catch (const trimException& e) {
    return e.what();
  }
  return "(no error)";
}

// A stream of exact zeros is reported as all silent, with nothing to cut at either end.
TEST(DocumentDecodedSilence, ProposesForTheOpenFile) {
  testing::TempDir dir;
  const std::string path = dir.File("quiet.mp3");
  testing::WriteFile(path, QuietFrames(100));
  NullProgress progress;
  const Document document = Document::Open(path, FrameLimit::kWindow, progress);
  const DecodedSilenceProposal p = document.ProposeDecodedSilence(DecodedSilenceSettings{});
  EXPECT_TRUE(p.AllSilent);
  EXPECT_EQ(p.Begin, 0);
  EXPECT_EQ(p.End, 0);
}

TEST(DocumentDecodedSilence, RefusesAFileChangedSinceItWasOpened) {
  testing::TempDir dir;
  const std::string path = dir.File("song.mp3");
  testing::WriteFile(path, QuietFrames(100));
  NullProgress progress;
  const Document document = Document::Open(path, FrameLimit::kWindow, progress);
  // Another layout under the same name: the table would point at other bytes.
  testing::WriteFile(path, testing::Join({testing::Junk(300), QuietFrames(100)}));
  // The new file is 300 bytes longer than the one Open recorded, so the identity check refuses it
  // before any decoding.
  EXPECT_EQ(MessageOf(document), kChangedSinceAnalysedMessage);
}

TEST(DocumentDecodedSilence, AFileGoneSinceItWasOpened) {
  testing::TempDir dir;
  const std::string path = dir.File("song.mp3");
  testing::WriteFile(path, QuietFrames(100));
  NullProgress progress;
  const Document document = Document::Open(path, FrameLimit::kWindow, progress);
  // With the file gone, mapping it again fails at open, and the message carries the ENOENT text
  // after kOpenFailedMessage.
  std::filesystem::remove(path);
  EXPECT_EQ(MessageOf(document), std::string(kOpenFailedMessage) + "\nNo such file or directory");
}

}  // namespace
}  // namespace vestrak
