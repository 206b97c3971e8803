#pragma once

// Saving a document in a test whose interest is how the save ends.

#include <string>

#include "core/base/error.h"
#include "core/base/progress.h"
#include "core/document/document.h"

namespace vestrak::testing {

// Saves `selection` of `document` in place, or to `destination`, through
// `calls`: "(saved)", or the message of the error the save ended with.
inline std::string SaveResultText(const Document& document, const Selection& selection,
                                  bool in_place, const std::string& destination, Progress& progress,
                                  const SystemCalls& calls = RealSystemCalls()) {
  try {
    const SavePlan plan = document.Plan(selection, SaveOptions{});
    if (in_place) {
      document.SaveInPlace(plan, progress, calls);
    } else {
      document.SaveAs(plan, destination, progress, calls);
    }
  } catch (const trimException& e) {
    return e.what();
  }
  return "(saved)";
}

}  // namespace vestrak::testing
