#include "core/io/sigbus_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vestrak {
namespace {

// The handler only reads lock-free atomics and calls mmap. mmap is not on
// POSIX's list of async-signal-safe functions; on Linux it is a plain system
// call that takes no lock of the C library, which is what matters here.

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

}  // namespace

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


bool ViewLostPages(int slot) {
  return slot >= 0 &&
         guarded_views[static_cast<std::size_t>(slot)].lost.load(std::memory_order_acquire);
}

}  // namespace vestrak
