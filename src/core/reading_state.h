// What the reader keeps while it reads, besides the settings it fills: where it stands in
// the source it reads (the control file or a file named after FI), the place of the last
// word it read, which a reading error names, and the warnings it found, which go to the
// console at once and into the listing after the option section.
#pragma once

#include <string>
#include <vector>

namespace varnik {

// Position in one source. Lines and columns count from 1; a column counts bytes.
struct SourcePosition {
  long long offset = 0;    // bytes taken from the source
  int line = 1;            // line of the next byte
  int column = 0;          // bytes of that line taken
  int wordsOnLine = 0;     // words begun on that line
  long long words = 0;     // words read from the source
  int wordLine = 0;        // line and column of the last word's first byte; 0: no word yet
  int wordColumn = 0;
  bool wordFirstOnLine = false;  // the last word was the first of its line
};

struct ReadingState {
  SourcePosition position;  // in the current source; saved while an FI file is read
  // The last read: its source ("" for the control file, else the FI file's description,
  // "item-parameter file NAME"), that source's position, and whether it met the end.
  std::string placeSource;
  SourcePosition place;
  bool placeAtEnd = false;
  // True from the first word read until the option section ends, unless the message of
  // the error that ends the run names its place itself.
  bool namePlace = false;
  // Listing text of each warning found so far and not yet written.
  std::vector<std::string> pendingWarnings;
};

}  // namespace varnik
