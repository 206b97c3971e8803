#pragma once

// Which files are audio files to a batch: the names the open dialog offers
// (.mp3, .mp2, .mpg, .mpeg, in any case), and finding them in folders.

#include <string>
#include <vector>

namespace vestrak {

// The extensions, with their dot, in the open dialog's order.
inline constexpr const char* kAudioExtensions[] = {".mp3", ".mp2", ".mpg", ".mpeg"};

// True when the file name ends in one of kAudioExtensions, in any case.
bool HasAudioExtension(const std::string& name);

struct FoundFile {
  std::string path;      // as found, under the folder given
  std::string relative;  // its folder below the one given ("" at the top, "a/b" deeper)
};

// The audio files in `folder` (and, when `recursive`, in every folder below
// it), sorted by path. Throws trimException naming the folder and the
// system's reason when a folder cannot be read.
std::vector<FoundFile> FindAudioFiles(const std::string& folder, bool recursive);

}  // namespace vestrak
