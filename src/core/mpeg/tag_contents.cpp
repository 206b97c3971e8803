#include "core/mpeg/tag_contents.h"

#include <dlfcn.h>

#include <string>

#include "core/base/error.h"
#include "core/base/messages.h"

namespace vestrak {
namespace {

// The module's one entry point; see taglib_reader.cpp.
using ReadFunction = bool (*)(const std::uint8_t* tag, std::uint32_t size,
                              Id3v2Contents* contents);

// TagLib, linked into the programs, would cost every start of the command
// line about as much as the analysis of a seven-minute file; it is loaded
// the first time a tag is read instead. The programs' run path names the
// folder of the module, in the build tree and once installed.
ReadFunction TagLibReader() {
  static const ReadFunction read = []() -> ReadFunction {
    void* module = ::dlopen(kTagReaderModule, RTLD_NOW | RTLD_LOCAL);
#ifdef VESTRAK_MODULE_BUILD_DIR
    // Under AddressSanitizer dlopen is called from the sanitizer's runtime,
    // whose run path does not name our folder: look in the build tree too.
    if (module == nullptr) {
      const std::string path = std::string(VESTRAK_MODULE_BUILD_DIR) + "/" + kTagReaderModule;
      module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
#endif
    if (module == nullptr) return nullptr;
    return reinterpret_cast<ReadFunction>(::dlsym(module, "VestrakReadId3v2Contents"));
  }();
  return read;
}

}  // namespace

std::optional<Id3v2Contents> ReadId3v2Contents(const std::uint8_t* tag, std::uint32_t size) {
  const ReadFunction read = TagLibReader();
  if (read == nullptr) throw trimException(kTagReaderMissingMessage);
  Id3v2Contents contents;
  if (!read(tag, size, &contents)) return std::nullopt;
  return contents;
}

}  // namespace vestrak
