#include "fileio/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "analysis/frame_scanner.h"
#include "fileio/mapping_calls.h"
#include "fileio/trim_exception.h"

namespace vestrak {
namespace {

constexpr const char* kOpenFailedText = "Failed to open the file";
constexpr const char* kAccessDeniedText = "Access to file is denied (write protected?)";
constexpr const char* kCreateMappingFailedText = "Failed to create file mapping";
constexpr const char* kMapViewFailedText = "Failed to map view of file";

// Sizes are 32-bit throughout: a file this long or longer would be seen as
// its low 32 bits.
constexpr std::uint64_t kFirstUnmappableSize = std::uint64_t{1} << 32;

// Closes the descriptor on the way out unless it was handed over. The error
// text is composed before the close, so errno still names the failed call.
class DescriptorGuard {
 public:
  DescriptorGuard(int fd, const MappingCalls& calls) : fd_(fd), calls_(calls) {}
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  ~DescriptorGuard() {
    if (fd_ >= 0) calls_.Close(fd_);
  }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
  const MappingCalls& calls_;
};

// ---- views whose file shrinks under them ----------------------------------
//
// A shared mapping keeps following its file. When another program cuts the
// file short, touching a page of the view past the new end raises SIGBUS,
// which would end the process with the user's work. Every live view is
// therefore entered in a fixed table that a SIGBUS handler reads: a fault
// inside a view gets a private page of zeros mapped over the lost page, the
// view is marked, and the access is retried and succeeds. Its users check the
// mark when they are done and throw away what they made. A fault anywhere
// else goes on to the handler that was there before ours (the default one
// ends the process, as it should).
//
// The handler only reads lock-free atomics and calls mmap, both safe in a
// signal handler.

struct GuardedView {
  std::atomic<bool> used{false};         // slot taken (changed outside the handler only)
  std::atomic<std::uintptr_t> start{0};  // 0 while the slot is being filled or emptied
  std::atomic<std::uintptr_t> end{0};
  std::atomic<int> protection{PROT_READ};
  std::atomic<bool> lost{false};  // a lost page was replaced
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// One view per open file and one per save; a program holds a few at most. A
// view that finds no free slot simply goes unguarded.
constexpr std::size_t kMaxGuardedViews = 64;
std::array<GuardedView, kMaxGuardedViews> guarded_views;
std::uintptr_t page_size = 4096;  // read once, before the handler is installed
struct sigaction previous_sigbus {};

void RestoreAndRetry() {
  // Nothing of ours: back to the handler that was there before, or to the
  // default action, which the returning access then meets.
  sigaction(SIGBUS, &previous_sigbus, nullptr);
}

void OnSigbus(int signal_number, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardedView& view : guarded_views) {
    const std::uintptr_t start = view.start.load(std::memory_order_acquire);
    if (start == 0 || address < start || address >= view.end.load(std::memory_order_acquire)) {
      continue;
    }
    void* page = reinterpret_cast<void*>(address & ~(page_size - 1));
    void* zeros = mmap(page, page_size, view.protection.load(std::memory_order_relaxed),
                       MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (zeros != MAP_FAILED) {
      view.lost.store(true, std::memory_order_release);
      return;
    }
    break;
  }
  const struct sigaction& previous = previous_sigbus;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal_number, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
             previous.sa_handler != nullptr) {
    previous.sa_handler(signal_number);
  } else {
    RestoreAndRetry();
  }
}

void InstallSigbusHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnSigbus;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous_sigbus);
  });
}

int GuardView(const void* data, std::size_t length, bool writable) {
  InstallSigbusHandler();
  for (std::size_t i = 0; i < guarded_views.size(); ++i) {
    GuardedView& view = guarded_views[i];
    bool free = false;
    if (!view.used.compare_exchange_strong(free, true)) continue;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    view.lost.store(false);
    view.protection.store(writable ? PROT_READ | PROT_WRITE : PROT_READ);
    view.end.store(start + length);
    view.start.store(start, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void UnguardView(int slot) {
  if (slot < 0) return;
  GuardedView& view = guarded_views[static_cast<std::size_t>(slot)];
  view.start.store(0, std::memory_order_release);
  view.end.store(0);
  view.used.store(false, std::memory_order_release);
}

}  // namespace

const MappingCalls& SystemMappingCalls() {
  static const MappingCalls calls{
      [](const char* path, int flags) { return ::open(path, flags); },
      [](int fd, int operation) { return ::flock(fd, operation); },
      [](int fd, struct stat* status) { return ::fstat(fd, status); },
      [](std::size_t length, int protection, int flags, int fd) {
        return ::mmap(nullptr, length, protection, flags, fd, 0);
      },
      [](void* address, std::size_t length) { return ::munmap(address, length); },
      [](int fd) { return ::close(fd); },
  };
  return calls;
}

void RaiseSystemError(const std::string& text, int error_number) {
  throw trimException(text + "\n" + std::strerror(error_number));
}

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
  return guard_slot_ >= 0 &&
         guarded_views[static_cast<std::size_t>(guard_slot_)].lost.load(std::memory_order_acquire);
}

void MappedFile::ThrowIfChangedWhileMapped() const {
  if (ChangedWhileMapped()) throw trimException(kChangedWhileMappedMessage);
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

MappedFile MapFile(const std::string& path, MapAccess access) {
  return MapFile(path, access, SystemMappingCalls());
}

MappedFile MapFile(const std::string& path, MapAccess access, const MappingCalls& calls) {
  const bool writable = access == MapAccess::kReadWrite;
  const char* open_text = writable ? kAccessDeniedText : kOpenFailedText;

  // O_NONBLOCK keeps a FIFO from hanging the open; it changes nothing for
  // the regular files that get past the type test below.
  const int open_flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd;
  do {
    fd = calls.Open(path.c_str(), open_flags);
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
  if (length == 0) RaiseSystemError(kCreateMappingFailedText, EINVAL);

  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  // Pages come in as they are first read, so a window can show progress
  // while a slow disk delivers them; pre-faulting saved under a tenth of a
  // millisecond on a 7-minute file.
  const int map_flags = MAP_SHARED;
  void* view = calls.Mmap(static_cast<std::size_t>(length), protection, map_flags, fd);
  if (view == MAP_FAILED) RaiseSystemError(kMapViewFailedText, errno);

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
