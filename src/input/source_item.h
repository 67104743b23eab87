// An item as read from a file that names its items: an ID file's line, or an item of a
// calibration program's file. Every such reader fills this one record; the pairing by
// identifier and the item store take their values from it, and option TP writes back the
// texts of the values the transformation leaves unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/linking_problem.h"

namespace varnik {

// An identifier has 1 to this many characters, each a letter, digit, '_', '-' or '.'.
constexpr std::size_t kMaxIdentifierLength = 32;

struct SourceItem {
  std::string identifier;
  int line = 0;                      // where the item begins in its file, from 1
  ModelKind model = ModelKind::None;
  int categories = 0;                // 1 for DR
  bool layoutLC = false;             // GR, PC: the values are in the LC layout
  // The values an ID line gives for the item's model and layout, in that order, each
  // rounded once to the stored float.
  std::vector<float> values;
  // Beside each value: the text it was read from when the value is that text's number
  // unchanged; empty when the reader computed it (a converted slope, a threshold formed
  // from an intercept).
  std::vector<std::string> texts;
};

// One identified file: its name as written in the control file and its items in order.
struct SourceFile {
  std::string name;
  std::vector<SourceItem> items;
};

}  // namespace varnik
