#pragma once

// Runs a file-access check without root's right to open every file: as it
// is for an ordinary user; as root, in a child process that has dropped to
// the unprivileged "nobody" ids. Returns what `attempt` returns.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace vestrak::testing {

inline std::string AsOrdinaryUser(const TempDir& dir, const std::function<std::string()>& attempt) {
  if (::geteuid() != 0) return attempt();
  constexpr uid_t kNobody = 65534;
  ::chmod(dir.path().c_str(), 0755);  // nobody must reach the files inside
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string result = "(could not drop root)";
    if (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) result = attempt();
    [[maybe_unused]] const auto written = ::write(pipe_fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

}  // namespace vestrak::testing
