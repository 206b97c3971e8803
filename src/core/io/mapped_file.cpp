#include "core/io/mapped_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/io/sigbus_guard.h"

namespace vestrak {
namespace {

// Sizes are 32-bit throughout: a file this long or longer would be seen as
// its low 32 bits.
constexpr std::uint64_t kFirstUnmappableSize = std::uint64_t{1} << 32;

// Closes the descriptor on the way out unless it was handed over. The error
// text is composed before the close, so errno still names the failed call.
class DescriptorGuard {
 public:
  DescriptorGuard(int fd, const SystemCalls& calls) : fd_(fd), calls_(calls) {}
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  ~DescriptorGuard() {
    if (fd_ >= 0) calls_.Close(fd_);
  }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
  const SystemCalls& calls_;
};

}  // namespace

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      guard_slot_(std::exchange(other.guard_slot_, -1)),
      stamp_(other.stamp_),
      calls_(other.calls_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    lock_fd_ = std::exchange(other.lock_fd_, -1);
    guard_slot_ = std::exchange(other.guard_slot_, -1);
    stamp_ = other.stamp_;
    calls_ = other.calls_;
  }
  return *this;
}

MappedFile::~MappedFile() {
  Release();
}

bool MappedFile::ChangedWhileMapped() const {
  return ViewLostPages(guard_slot_);
}

void MappedFile::ThrowIfChangedWhileMapped() const {
  if (ChangedWhileMapped()) throw trimException(kChangedWhileMappedMessage);
}

void MappedFile::Grow(std::uint32_t length) {
  if (length <= size_) return;
  const std::uint32_t old_length = size_;
  if (const int error = calls_->Allocate(lock_fd_, static_cast<off_t>(length)); error != 0) {
    calls_->Truncate(lock_fd_, static_cast<off_t>(old_length));  // the file as it was
    RaiseSystemError(kGrowFailedMessage, error);
  }
  void* view = calls_->Mmap(length, PROT_READ | PROT_WRITE, MAP_SHARED, lock_fd_);
  if (view == MAP_FAILED) {
    const int error = errno;
    calls_->Truncate(lock_fd_, static_cast<off_t>(old_length));
    RaiseSystemError(kGrowFailedMessage, error);
  }
  UnguardView(std::exchange(guard_slot_, -1));
  calls_->Munmap(data_, size_);
  data_ = static_cast<std::uint8_t*>(view);
  size_ = length;
  guard_slot_ = GuardView(view, length, true);
}

void MappedFile::Release() noexcept {
  // Out of the table before the range can be handed to another mapping.
  UnguardView(std::exchange(guard_slot_, -1));
  if (data_ != nullptr) calls_->Munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  // Closing the descriptor drops the lock.
  if (lock_fd_ >= 0) calls_->Close(lock_fd_);
  lock_fd_ = -1;
}

MappedFile MapFile(const std::string& path, MapAccess access, const SystemCalls& calls) {
  const bool writable = access == MapAccess::kReadWrite;
  const char* open_text = writable ? kAccessDeniedMessage : kOpenFailedMessage;

  // O_NONBLOCK keeps a FIFO from hanging the open; it changes nothing for
  // the regular files that get past the type test below.
  const int open_flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd;
  do {
    fd = calls.Open(path.c_str(), open_flags, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) RaiseSystemError(open_text, errno);
  DescriptorGuard guard(fd, calls);

  // A lock someone else holds is a file in use: refused at once, as a file
  // opened without sharing would be, rather than waited for.
  int locked;
  do {
    locked = calls.Flock(fd, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) RaiseSystemError(open_text, errno);

  // Measured under the lock, so no compacting program can be half-way.
  struct stat status {};
  if (calls.Fstat(fd, &status) != 0) RaiseSystemError(open_text, errno);
  if (S_ISDIR(status.st_mode)) RaiseSystemError(open_text, EISDIR);
  if (!S_ISREG(status.st_mode)) RaiseSystemError(open_text, EINVAL);
  const auto length = static_cast<std::uint64_t>(status.st_size);
  if (length >= kFirstUnmappableSize) throw trimException(kFileTooBigMessage);
  // The system cannot map nothing.
  if (length == 0) RaiseSystemError(kCreateMappingFailedMessage, EINVAL);

  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  // Pages come in as they are first read, so a window can show progress
  // while a slow disk delivers them; pre-faulting saved under a tenth of a
  // millisecond on a 7-minute file.
  const int map_flags = MAP_SHARED;
  void* view = calls.Mmap(static_cast<std::size_t>(length), protection, map_flags, fd);
  if (view == MAP_FAILED) RaiseSystemError(kMapViewFailedMessage, errno);

  MappedFile mapped;
  mapped.calls_ = &calls;
  mapped.data_ = static_cast<std::uint8_t*>(view);
  mapped.size_ = static_cast<std::uint32_t>(length);
  mapped.lock_fd_ = guard.Release();
  mapped.guard_slot_ = GuardView(view, static_cast<std::size_t>(length), writable);
  mapped.stamp_.Length = length;
  mapped.stamp_.ModifiedSeconds = status.st_mtim.tv_sec;
  mapped.stamp_.ModifiedNanoseconds = status.st_mtim.tv_nsec;
  mapped.stamp_.Device = status.st_dev;
  mapped.stamp_.Inode = status.st_ino;
  return mapped;
}

}  // namespace vestrak
