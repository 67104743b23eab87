#include "linking/reports.h"

namespace varnik {

void listOptions(const RunSettings&) {}
void listFinalSummary(const RunSettings&) {}
void listTermCodeGuide(const RunSettings&) {}

}  // namespace varnik
