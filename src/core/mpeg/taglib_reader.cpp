// The module that reads tag contents with TagLib, loaded by tag_contents.cpp
// the first time a file has an ID3v2 tag. Built with the program and the same
// compiler, so it shares Id3v2Contents with it.

#include "core/mpeg/tag_contents.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>

namespace vestrak {
namespace {

// TagLib reports what it makes of damaged tags on standard error; a damaged
// tag is the analysis's to judge, so its remarks are dropped.
class SilentListener final : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

void SilenceTagLib() {
  static SilentListener listener;
  static const bool set = (TagLib::setDebugListener(&listener), true);
  (void)set;
}

std::string Utf8(const TagLib::String& text) {
  return text.to8Bit(true);
}

bool ReadWithTagLib(const std::uint8_t* tag, std::uint32_t size, Id3v2Contents& contents) {
  SilenceTagLib();
  // ByteVectorStream reads a copy; the tag's bytes stay as they are.
  TagLib::ByteVectorStream stream(
      TagLib::ByteVector(reinterpret_cast<const char*>(tag), static_cast<unsigned>(size)));
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  if (!file.isValid() || !file.hasID3v2Tag()) return false;
  const TagLib::ID3v2::Tag* id3 = file.ID3v2Tag();

  contents.MajorVersion = static_cast<std::uint8_t>(id3->header()->majorVersion());
  contents.Revision = static_cast<std::uint8_t>(id3->header()->revisionNumber());
  contents.Size = id3->header()->completeTagSize();
  contents.Title = Utf8(id3->title());
  contents.Artist = Utf8(id3->artist());
  contents.Album = Utf8(id3->album());
  if (id3->year() != 0) contents.Year = std::to_string(id3->year());
  contents.Comment = Utf8(id3->comment());
  contents.Genre = Utf8(id3->genre());
  // TagLib reads a 2.2 tag's "PIC" frames as "APIC".
  const auto pictures = id3->frameListMap().find("APIC");
  if (pictures != id3->frameListMap().end()) contents.Pictures = pictures->second.size();
  return true;
}

}  // namespace
}  // namespace vestrak

extern "C" __attribute__((visibility("default"))) bool VestrakReadId3v2Contents(
    const std::uint8_t* tag, std::uint32_t size, vestrak::Id3v2Contents* contents) {
  // Nothing may escape into the program that loaded the module.
  try {
    return vestrak::ReadWithTagLib(tag, size, *contents);
  } catch (...) {
    return false;
  }
}
