#pragma once

// Stands in for the window during a save: records what the writer asked of
// it, in order, and can play another program acting while the save lets
// events through.

#include <functional>
#include <string>
#include <utility>

#include "core/edit/trim_writer.h"

namespace vestrak::testing {

class RecordingHooks : public SaveHooks {
 public:
  void DisableSaveCommands() override { calls += "disable "; }
  void ProgressReset(std::uint32_t maximum) override {
    calls += "reset" + std::to_string(maximum) + " ";
  }
  void ProgressUpdate(std::uint32_t position) override {
    calls += "at" + std::to_string(position) + " ";
  }
  void ProcessMessages() override {
    calls += "messages ";
    if (on_messages) std::exchange(on_messages, nullptr)();
  }
  void EnterNoFileState() override { calls += "done "; }
  void PauseWhileNothingMoved() override { calls += "pause "; }
  bool KeepId3Tag() override { return keep_tag; }
  bool PreserveDates() override { return preserve_dates; }

  std::string calls;
  bool keep_tag = true;
  bool preserve_dates = true;
  std::function<void()> on_messages;  // runs once, at the next event handling
};

}  // namespace vestrak::testing
