#pragma once

// Stands in for the window during an analysis or a save: records what the
// core reported, in order, and can play another program acting while the
// core lets events through.

#include <functional>
#include <string>
#include <utility>

#include "core/base/progress.h"

namespace vestrak::testing {

class RecordingProgress : public Progress {
 public:
  void Reset(std::uint32_t total) override { calls += "reset" + std::to_string(total) + " "; }
  void Update(std::uint32_t position) override { calls += "at" + std::to_string(position) + " "; }
  void LetEventsThrough() override {
    calls += "messages ";
    if (on_messages) std::exchange(on_messages, nullptr)();
  }
  void PauseBetweenReads() override { calls += "pause "; }

  std::string calls;
  std::function<void()> on_messages;  // runs once, at the next event handling
};

}  // namespace vestrak::testing
