#pragma once

// How a long step (an analysis, a save) reports how far it is, and gives a
// user interface the chance to handle its events. One interface for both:
// the analysis counts bytes of the scanned block, a save counts kept frames.

#include <cstdint>

namespace vestrak {

class Progress {
 public:
  virtual ~Progress() = default;
  // A new step of `total` units starts.
  virtual void Reset(std::uint32_t total) = 0;
  // `position` units of it are done.
  virtual void Update(std::uint32_t position) = 0;
  // Lets the user interface handle pending events during the step.
  virtual void LetEventsThrough() = 0;
  // A save that has only read so far (in place, nothing moved yet) gives the
  // rest of the desktop a moment between batches; the window waits a
  // millisecond, a program without one has no reason to.
  virtual void PauseBetweenReads() {}
};

class NullProgress final : public Progress {
 public:
  void Reset(std::uint32_t) override {}
  void Update(std::uint32_t) override {}
  void LetEventsThrough() override {}
};

}  // namespace vestrak
