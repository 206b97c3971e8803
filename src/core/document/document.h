#pragma once

// What the front ends work with: one analysed file.

#include <string>

#include "core/base/progress.h"
#include "core/scan/analysis_report.h"

namespace vestrak {

// The whole analysis of the file at `path`: maps it read-only, records its
// size and stamp, sets the wrappers and tags apart, analyses it and works out
// DurationSeconds; the mapping is released on every path. The report's frame
// table decides how many frames are accepted. Throws trimException with the
// message of the step that failed, or kChangedWhileMappedMessage when another
// program cut the file short during the analysis; the report must then not
// be used.
void AnalysePath(const std::string& path, Progress& progress, AnalysisReport& report);

}  // namespace vestrak
