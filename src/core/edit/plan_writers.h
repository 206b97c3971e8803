#pragma once

// The two ways a save plan reaches the disk. Both walk the plan's pieces in
// order, report progress per kept frame (reset when the writing starts, an
// update and a chance for events every 256 frames) and throw trimException
// with the program's message when a step fails. Neither checks the plan
// against the file: the document does that before calling them.

#include <string>

#include "core/base/progress.h"
#include "core/edit/save_plan.h"
#include "core/io/mapped_file.h"
#include "core/io/system_calls.h"

namespace vestrak {

// Writes the plan to a new file at `destination` (created, or emptied when it
// exists), reading the source through `view`. A file left by a failed write
// holds whole batches of frames only.
void WriteNewFile(const AnalysisReport& report, const SavePlan& plan, const MappedFile& view,
                  const std::string& destination, const SystemCalls& calls, Progress& progress);

// Writes the plan over its own source through the read-write `view`, which
// holds the file's exclusive lock: the kept bytes move down in order, the
// changed range is synced to the disk, the file is cut to its new length
// through the same locked descriptor and, when the plan says so, given back
// its modification time; only then is the view released. A crash can thus
// never leave the file cut before its moved frames are on the disk, and no
// other program sees it between the moves and the cut. With nothing to keep
// the file is left at its length rather than emptied.
void CompactInPlace(const AnalysisReport& report, const SavePlan& plan, MappedFile& view,
                    const SystemCalls& calls, Progress& progress);

}  // namespace vestrak
