// Option HR: one self-contained HTML page (inline SVG and CSS, nothing fetched) that
// shows a completed run as pictures: the summary, the test characteristic curves, the
// parameters plotted against each other, the curves of the items that differ most, the
// criteria around their minima and, with JK, the replicates. The page is well-formed
// XML, so that an XML parser reads it as a browser does.
#pragma once

#include <string>

#include "core/io_context.h"
#include "linking/results_file.h"

namespace varnik {

// The page of a completed run. Criterion values and curves are computed here, from the
// run's problem and final solutions; with the run's threads the result has the same bits.
std::string htmlReportText(const RunRecordsView& run, const IoContext& io);

// Writes the page to the file of HR (nothing without HR), as the other result files.
void writeHtmlReport(const RunRecordsView& run, IoContext& io);

}  // namespace varnik
