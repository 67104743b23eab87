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

// An identifier has 1 to this many characters, each a printable ASCII character other
// than white space (as users name items: "C:01", "Q#3", long form-and-item names).
constexpr std::size_t kMaxIdentifierLength = 255;

struct SourceItem {
  std::string identifier;
  int line = 0;                      // where the item begins in its file, from 1
  ModelKind model = ModelKind::None;
  int categories = 0;                // 1 for DR
  bool layoutLC = false;             // GR, PC: the values are in the LC layout
  // The values an ID line gives for the item's model and layout, in that order, in double
  // and in the file's metric (see SourceFile::metric); the store rounds each once.
  std::vector<double> values;
  // Beside each value: the text it was read from when the value is that text's number
  // unchanged (the store then reads the text as an ID line's value); empty when the reader
  // computed it (a threshold formed from an intercept, an asymptote from its logit).
  std::vector<std::string> texts;
};

// One identified file: its name as written in the control file, how it was read, and its
// items in order.
struct SourceFile {
  std::string name;
  std::string format = "ID";  // the source word: ID, FX, BG, PS or CS
  // The scale constant D of the file's slopes of DR, GR and PC items; 0 for an ID file,
  // whose values are in the run's metric. Read as option SC reads D, so that a file in the
  // run's metric needs no conversion.
  float metric = 0.0f;
  bool metricStated = false;  // given after the file name, not assumed
  int group = 0;              // FX: the group read (from 1); 0 for other formats
  std::vector<SourceItem> items;
  // Items of a model other than the run's, left out of the linking (single-model run).
  std::vector<SourceItem> otherModels;
};

}  // namespace varnik
