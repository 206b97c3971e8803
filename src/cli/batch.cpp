/*
 * Runs a per-file job over a list of inputs, either in the calling thread or in worker threads,
 * and writes each FileReport to the output streams and the log in input order. ExpandInputs turns
 * command-line arguments into inputs. Work wraps the job so that an input error or an exception
 * becomes a failed report. RunBatch collects the reports, drives the ProgressLine and computes the
 * exit status. The progress line is erased before each report is printed, so report text never
 * lands on it.
 */
#include "cli/batch.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/io/audio_files.h"
#include "text/display_text.h"

namespace vestrak::cli {
namespace {

// A batch shorter than this shows no progress line.
constexpr auto kProgressDelay = std::chrono::seconds(1);

// The line on standard error that says how far the batch is, redrawn in
// place; only on a terminal, and only once the batch has taken a second.
class ProgressLine {
 public:
  ProgressLine(bool enabled, std::size_t total)
      : enabled_(enabled), total_(total), start_(std::chrono::steady_clock::now()) {}

  void Show(std::size_t done, const std::string& current) {
    // Nothing is drawn until kProgressDelay has passed since construction, so a batch that
    // finishes quickly never shows the line.
    if (!enabled_ || std::chrono::steady_clock::now() - start_ < kProgressDelay) return;
    std::string line = "[" + std::to_string(done) + "/" + std::to_string(total_) + "] " + current;
    // Keeps the line within 79 columns: 76 characters plus "..." make exactly 79.
    if (line.size() > 79) line = line.substr(0, 76) + "...";
    // "\r\033[K" moves back to the start of the line and erases it, so each call overwrites the
    // previous text.
    std::cerr << "\r\033[K" << line << std::flush;
    shown_ = true;
  }

  void Clear() {
    if (shown_) std::cerr << "\r\033[K" << std::flush;
    shown_ = false;
  }

 private:
  bool enabled_;
  std::size_t total_;
  std::chrono::steady_clock::time_point start_;
  bool shown_ = false;
};

// An input that already carries an error fails without calling `work`. Any std::exception from
// `work` becomes a failed report, so no exception leaves a worker thread, where it would end the
// program through std::terminate.
FileReport Work(const BatchInput& input, const std::function<FileReport(const BatchInput&)>& work) {
  if (!input.error.empty()) {
    return {true, "", input.path + ": " + ShownMessage(input.error) + "\n",
            BatchErrorLine(input.path, input.error)};
  }
  try {
    return work(input);
  } catch (const std::exception& e) {
    // An allocation failure on a file too long for memory, say.
    return {true, "", input.path + ": " + ShownMessage(e.what()) + "\n",
            BatchErrorLine(input.path, e.what())};
  }
}

}  // namespace

void AddBatchOptions(CLI::App& command, BatchOptions& options, bool with_log) {
  command.add_flag("-r,--recursive", options.recursive,
                   "Search the folders given, and the folders in them, for audio files "
                   "(.mp3, .mp2, .mpg, .mpeg)");
  command.add_option("-j,--jobs", options.jobs, "Work on N files at once (default 1)")
      ->type_name("N")
      ->check(CLI::Range(1, 64));
  if (with_log) {
    command
        .add_option_function<std::string>(
            "--log", [&options](const std::string& v) { options.log = v; },
            "Write a line per file to FILE: frames before and after, the cut at each end, the "
            "bytes saved, or the error")
        ->type_name("FILE");
  }
}

std::vector<BatchInput> ExpandInputs(const std::vector<std::string>& arguments, bool recursive) {
  std::vector<BatchInput> inputs;
  for (const std::string& argument : arguments) {
    std::error_code error;
    // Without -r a folder is an input like any other, which fails to open.
    if (!recursive || !std::filesystem::is_directory(argument, error)) {
      inputs.push_back({argument, "", ""});
      continue;
    }
    try {
      std::vector<FoundFile> found = FindAudioFiles(argument, true);
      // A folder with no audio files still yields one input, carrying an error, so it counts as a
      // failed file.
      if (found.empty()) {
        inputs.push_back({argument, "", std::string(kNoAudioFilesMessage) + " " + argument});
      }
      for (FoundFile& file : found) {
        inputs.push_back({std::move(file.path), std::move(file.relative), ""});
      }
    } catch (const trimException& e) {
      // The failure applies only to this argument; the remaining arguments are still expanded.
      inputs.push_back({argument, "", e.what()});
    }
  }
  return inputs;
}

int RunBatch(const std::vector<BatchInput>& inputs, const BatchOptions& options,
             const std::function<FileReport(const BatchInput&)>& work, std::ostream& out,
             std::ostream& err) {
  std::ofstream log;
  if (options.log) {
    // The log is opened and truncated before any file is worked on. If it cannot be opened,
    // nothing runs and the status is 1.
    log.open(*options.log, std::ios::out | std::ios::trunc);
    if (!log) {
      err << "vestrak-cli: "
          << ShownMessage(WithSystemText("Can't write the log " + *options.log, errno)) << '\n';
      return 1;
    }
  }

  ProgressLine progress(options.progress_on_terminal, inputs.size());
  int status = 0;
  // Only this thread calls `print`, so the streams, the log and `status` are never written
  // concurrently.
  const auto print = [&](const FileReport& report) {
    progress.Clear();
    out << report.out << std::flush;
    err << report.err << std::flush;
    if (log.is_open()) log << report.log << '\n' << std::flush;
    if (report.failed) status = 1;
  };

  if (options.jobs <= 1) {
    for (const BatchInput& input : inputs) {
      // The input's index is taken from its position in the vector, for the "[done/total]" count.
      progress.Show(static_cast<std::size_t>(&input - inputs.data()), input.path);
      print(Work(input, work));
    }
  } else {
    // Workers take the next input as they come free; this thread prints the
    // reports in input order as soon as each one's turn comes.
    std::vector<std::optional<FileReport>> reports(inputs.size());
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
      // `next++` is an atomic fetch-and-add, so each index goes to exactly one worker. A worker
      // stops once the counter passes the last input.
      for (std::size_t i = next++; i < inputs.size(); i = next++) {
        FileReport report = Work(inputs[i], work);
        // The report is stored under the mutex that the printing loop holds while it tests the
        // slot.
        const std::lock_guard lock(mutex);
        reports[i] = std::move(report);
        done.notify_one();
      }
    };
    std::vector<std::thread> threads;
    // Never starts more threads than there are inputs.
    const auto count = std::min(static_cast<std::size_t>(options.jobs), inputs.size());
    for (std::size_t t = 0; t < count; ++t) threads.emplace_back(worker);
    for (std::size_t printed = 0; printed < inputs.size(); ++printed) {
      std::unique_lock lock(mutex);
      // While waiting, the lock is released so `progress.Show` can write without blocking workers.
      // The wait then lasts at most 200 ms, so the progress line keeps being redrawn. The
      // predicate covers a notification that came before the wait began.
      while (!reports[printed]) {
        lock.unlock();
        progress.Show(printed, inputs[printed].path);
        lock.lock();
        done.wait_for(lock, std::chrono::milliseconds(200),
                      [&] { return reports[printed].has_value(); });
      }
      // The report is moved out under the lock and printed after unlocking, so workers are not
      // held up by output.
      const FileReport report = std::move(*reports[printed]);
      lock.unlock();
      print(report);
    }
    // By now every report has been printed, so each worker has taken an index past the end and is
    // finishing.
    for (std::thread& thread : threads) thread.join();
  }
  progress.Clear();
  if (log.is_open()) {
    log.close();
    // Closing flushes the log, so a write failure shows up here and still turns the status to 1.
    if (!log) {
      err << "vestrak-cli: " << ShownMessage("Error writing the log " + *options.log) << '\n';
      status = 1;
    }
  }
  return status;
}

}  // namespace vestrak::cli
