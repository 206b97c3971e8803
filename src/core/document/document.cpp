#include "core/document/document.h"

#include "core/base/error.h"
#include "core/io/mapped_file.h"
#include "core/scan/analyse_file.h"

namespace vestrak {

void AnalysePath(const std::string& path, Progress& progress, AnalysisReport& report) {
  MappedFile file = MapFile(path, MapAccess::kReadOnly);
  report.Source = file.stamp();
  try {
    AnalyseData(file.data(), file.size(), progress, report);
  } catch (const trimException&) {
    // Zeros read in place of lost pages explain any failure better than
    // what the analysis made of them.
    file.ThrowIfChangedWhileMapped();
    throw;
  }
  file.ThrowIfChangedWhileMapped();
  file.Release();
}

}  // namespace vestrak
