/*
 * Tells audio files by a case-insensitive test of the name's end against kAudioExtensions, and
 * lists the regular audio files in a folder, or its whole tree, each with its folder relative to
 * the one given. The first error in reading a folder stops the walk and throws trimException; the
 * list comes back sorted by path.
 */
#include "core/io/audio_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/base/error.h"
#include "core/base/messages.h"

namespace vestrak {
namespace {

namespace fs = std::filesystem;

bool EndsWithNoCase(const std::string& name, const std::string& end) {
  // Checked first so the suffix's start never falls before the name's beginning.
  if (name.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), name.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

[[noreturn]] void RaiseFolderError(const fs::path& folder, const std::error_code& error) {
  throw trimException(std::string(kCantReadFolderMessage) + " " + folder.string() + "\n" +
                      error.message());
}

}  // namespace

bool HasAudioExtension(const std::string& name) {
  return std::any_of(std::begin(kAudioExtensions), std::end(kAudioExtensions),
                     [&name](const char* extension) { return EndsWithNoCase(name, extension); });
}

std::vector<FoundFile> FindAudioFiles(const std::string& folder, bool recursive) {
  std::vector<FoundFile> found;
  std::error_code error;
  const fs::path top(folder);
  const auto take = [&](const fs::directory_entry& entry) {
    std::error_code ignored;
    // An entry whose type cannot be read is skipped, not an error.
    if (!entry.is_regular_file(ignored) || !HasAudioExtension(entry.path().filename().string())) {
      return;
    }
    const fs::path below = entry.path().parent_path().lexically_relative(top);
    // A file directly in `top` has the parent "." relative to it, stored as "".
    found.push_back({entry.path().string(), below == "." ? std::string() : below.string()});
  };
  if (recursive) {
    fs::recursive_directory_iterator it(top, error), end;
    for (; !error && it != end; it.increment(error)) take(*it);
  } else {
    fs::directory_iterator it(top, error), end;
    for (; !error && it != end; it.increment(error)) take(*it);
  }
  if (error) RaiseFolderError(top, error);
  std::sort(found.begin(), found.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
  return found;
}

}  // namespace vestrak
