/*
 * Creates a uniquely named folder under the system temporary directory for each test and deletes
 * it, contents and all, when the TempDir is destroyed; WriteFile and ReadFile move whole files as
 * raw bytes.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vestrak::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vestrak-test-XXXXXX").string();
  // mkdtemp overwrites the trailing XXXXXX inside the string's own buffer, so pattern holds the
  // real folder name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner rights are added back first so remove_all can enter and empty a folder whose permissions
  // were narrowed; errors are ignored because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace vestrak::testing
