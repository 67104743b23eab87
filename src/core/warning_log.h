// Every warning a run writes passes through one log: the text goes where it always
// went (the listing, the history file or the console) and is also kept, as one line,
// for the results file.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace varnik {

class WarningLog {
public:
  // Writes text to out and keeps it.
  void write(TextOutput& out, const std::string& text);
  // One warning shown in several places (the listing and the history file) is kept once.
  void write(const std::vector<TextOutput*>& outputs, const std::string& text);
  void print(TextOutput& out, const char* format, ...) VARNIK_PRINTF(3, 4);

  // The warnings in the order written.
  const std::vector<std::string>& lines() const { return lines_; }

private:
  std::vector<std::string> lines_;
};

// "\n[Warning] " and the sentences, wrapped at 90 columns with continuation lines
// indented under the text.
std::string warningParagraph(const std::string& sentences);

// A warning as one line: its lines trimmed and joined by one blank, without the
// "[Warning] " that opens it in the listing.
std::string warningLine(const std::string& text);

}  // namespace varnik
