/*
 * Finds programs on PATH and runs them directly with posix_spawn, stdin on /dev/null and both
 * outputs caught through pipes, then reads the text that ffprobe, ffmpeg, sox and lame give back.
 * RunTool is the single path to a child process. RunChecked turns a nonzero exit into an exception
 * for the ffprobe readers, and those readers pull values out of key=value lines with FieldOf.
 */
#include "support/independent_tools.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

// Handed to posix_spawn so that the tool inherits the test's environment, PATH included.
extern char** environ;

namespace vestrak::testing {
namespace {

// Reads both pipes to their ends, in whatever order the program writes them,
// so that neither can fill up and stall it.
void ReadBoth(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* into[2] = {&out, &err};
  int open_pipes = 2;
  char buffer[65536];
  while (open_pipes > 0) {
    // A timeout of -1 blocks until a pipe has data or hangs up; a signal only restarts the wait.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed while reading a tool's output");
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe's fd is set to -1, which poll ignores, so it reports no events again.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // One read per ready pipe per round is enough: poll reports the same pipe again while it
      // still holds data.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // End of file, or a read error other than EINTR, retires the pipe; the loop ends once both
        // are retired.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
}

// The value after `key=` in a line of `key=value` fields separated by commas
// (ffprobe's csv and default writers), or "" when the line has no such field.
std::string FieldOf(const std::string& line, const std::string& key) {
  std::istringstream fields(line);
  std::string field;
  while (std::getline(fields, field, ',')) {
    // A prefix test, so key "size" on "size=417" gives "417", while a field such as "sizex=1" does
    // not match.
    if (field.rfind(key + "=", 0) == 0) return field.substr(key.size() + 1);
  }
  return "";
}

// The ffprobe arguments that read the first audio stream of `path` quietly.
std::vector<std::string> FfprobeArguments(std::initializer_list<const char*> request,
                                          const std::string& path) {
  // "-v error" keeps banners off stderr, and "a:0" picks the first audio stream.
  std::vector<std::string> arguments = {"-v", "error", "-select_streams", "a:0"};
  arguments.insert(arguments.end(), request.begin(), request.end());
  arguments.push_back(path);
  return arguments;
}

ToolOutput RunChecked(const std::string& program, const std::vector<std::string>& arguments) {
  ToolOutput output = RunTool(program, arguments);
  if (output.status != 0) {
    throw std::runtime_error(program + " failed with status " + std::to_string(output.status) +
                             ": " + output.err);
  }
  return output;
}

}  // namespace

std::string FindTool(const std::string& program) {
  const char* path = std::getenv("PATH");
  // When PATH is unset, a common default list of folders is searched instead.
  std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH element means the current folder.
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    struct stat info {};
    // Directories and non-executable files of the same name are passed over, so the search goes on
    // to later folders.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

std::string MissingTools(std::initializer_list<const char*> programs) {
  std::string missing;
  for (const char* program : programs) {
    if (FindTool(program).empty()) missing += (missing.empty() ? "" : ", ") + std::string(program);
  }
  if (missing.empty()) return "";
  return "Not found on PATH: " + missing +
         ". scripts/install-deps installs every tool the tests use.";
}

bool ToolsRequired() {
  const char* ci = std::getenv("CI");
  // A CI variable that is set but empty counts as unset.
  return ci != nullptr && *ci != '\0';
}

ToolOutput RunTool(const std::string& program, const std::vector<std::string>& arguments) {
  const std::string found = FindTool(program);
  if (found.empty()) throw std::runtime_error(program + " is not on PATH");
  std::vector<char*> argv;
  // argv[0] is the bare name, not the path that was found.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // O_CLOEXEC keeps stray pipe ends out of the child; the copies that dup2 places on fds 1 and 2
  // lose that flag, so they stay open in the child.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, found.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's write ends are closed next. Without this the pipes would never reach end of file
  // and ReadBoth would not return.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  ToolOutput output;
  // Reading comes before the spawn check: if the spawn failed, the pipes are already at end of
  // file, and ReadBoth still closes the read ends.
  ReadBoth(out_pipe[0], err_pipe[0], output.out, output.err);
  if (spawned != 0) throw std::runtime_error("could not start " + found);
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports -1.
  output.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

std::vector<Packet> FfprobePackets(const std::string& path) {
  // One line per packet, "size=417,pos=417", sometimes followed by side data.
  const ToolOutput probe = RunChecked(
      "ffprobe",
      FfprobeArguments({"-show_entries", "packet=pos,size", "-of", "csv=p=0:nk=0"}, path));
  std::vector<Packet> packets;
  std::istringstream lines(probe.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string size = FieldOf(line, "size"), pos = FieldOf(line, "pos");
    // Lines without both fields, such as side data, are skipped.
    if (size.empty() || pos.empty()) continue;
    packets.push_back({std::stoull(pos), std::stoull(size)});
  }
  return packets;
}

StreamFacts FfprobeStream(const std::string& path) {
  const ToolOutput probe = RunChecked(
      "ffprobe",
      FfprobeArguments({"-count_packets", "-show_entries", "stream=nb_read_packets,duration", "-of",
                        "default=noprint_wrappers=1"},
                       path));
  StreamFacts facts;
  std::istringstream lines(probe.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string packets = FieldOf(line, "nb_read_packets");
    const std::string duration = FieldOf(line, "duration");
    // "N/A" leaves the field at its -1 default.
    if (!packets.empty() && packets != "N/A") facts.packets = std::stoll(packets);
    if (!duration.empty() && duration != "N/A") facts.duration_seconds = std::stod(duration);
  }
  return facts;
}

std::string FfmpegDecodeErrors(const std::string& path) {
  const ToolOutput decode =
      RunTool("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
  std::string said = decode.out + decode.err;
  // Keeps a silent failure from reading as "" (a clean decode).
  if (decode.status != 0 && said.empty()) said = "ffmpeg failed without a message";
  return said;
}

std::string EncodeWithLame(const std::string& mp3, const std::string& sox_synth) {
  const std::string wav = mp3 + ".wav";
  // "-n" is sox's null input. The caller's words are appended after the output file, where sox
  // reads them as effects such as synth.
  std::vector<std::string> sox = {"-n", "-r", "44100", "-c", "2", "-b", "16", wav};
  std::istringstream words(sox_synth);
  for (std::string word; words >> word;) sox.push_back(word);
  const ToolOutput made = RunTool("sox", sox);
  if (made.status != 0) return "sox failed: " + made.err;
  const ToolOutput encoded = RunTool("lame", {"--quiet", "-b", "128", wav, mp3});
  if (encoded.status != 0) return "lame failed: " + encoded.err;
  return "";
}

}  // namespace vestrak::testing
