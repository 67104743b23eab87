// Small control files for the reader's tests: a model section and both forms'
// items, to which a test appends its option section. kXxLastItem is the echo of the
// last item, after which the option section's echo begins.
#pragma once

#include <string>

namespace varnik::testing {

inline const std::string kDrItems =
    "MO DR NI 2\nNE DI\n1 0 0.2\n1 0.5 0.1\nOL DI\n1 0.1 0.2\n1 0.6 0.1\n";
inline const std::string kDrLastItem = "#0002:   1.000   0.600   0.100";

// Items 1 and 3 have 3 categories, item 2 has 4.
inline const std::string kGrItems =
    "MO GR NI 3 NC BL 2 / ( 3 2 ) 1 3 / ( 4 1 ) 2\n"
    "NE IS DI 1 0 1  1 -1 0 1  1 0 1\nOL IS DI 1 0 1  1 -1 0 1  1 0 2\n";
inline const std::string kGrLastItem = "#0003:   1.000   0.000   2.000";

inline const std::string kNrItems =
    "MO NR NI 1 NC AL 4 NE DI 1 2 3 4 0 0 0 0 OL DI 1 2 3 4 0 0 0 1\n";
inline const std::string kNrLastItem = "   0.000   0.000   0.000   1.000";

inline const std::string kMcItems =
    "MO MC NI 1 NC AL 4\nNE DI 1 2 3 4 5  0 0 0 0 0  0.2 0.2 0.2 0.2\n"
    "OL DI 1 2 3 4 5  0 0 0 0 0  0.2 0.2 0.2 0.3\n";
inline const std::string kMcLastItem = "   0.200   0.200   0.200   0.300";

inline const std::string kDataError = "\n\nData Reading Error\n\n";
inline const std::string kKeywordError = "\n\nData Reading Error!!\n\n";
inline const std::string kClosingLine = "\nOutputs are saved into a file \"run.inp.out\"\n";

}  // namespace varnik::testing
