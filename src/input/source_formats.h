// Item-parameter files as calibration programs write them, read in place of an ID file:
// FX (flexMIRT -prm.txt), BG (BILOG-MG .PAR), PS (PARSCALE .PAR) and CS (a CSV table with a
// header row, as mirt's coefficients are exported). Each reader turns every item into the
// values an ID line would give for its model (IS layout, or PARSCALE's location and category
// values for LC), in double and in the file's own metric; the store converts the slopes to
// the run's D and rounds once.
#pragma once

#include <string>

#include "core/linking_problem.h"
#include "input/source_item.h"
#include "platform/platform.h"

namespace varnik {

// The facts of one source word.
struct SourceFormat {
  const char* word;         // "FX"
  const char* description;  // "flexMIRT parameter file"
  float defaultMetric;      // D of the slopes when no MT word states it
  bool metricRecorded;      // the format itself fixes D (else the default is assumed)
};

// The format of a source word other than ID, or nullptr.
const SourceFormat* sourceFormatOf(const std::string& keyword);

// What a reader needs besides the file: the run's model (CS without a model column takes
// it), the block's layout and, for FX, the group to read (from 1).
struct SourceReading {
  ModelKind runModel = ModelKind::None;
  bool layoutLC = false;
  int group = 1;
};

// Reads every item of the source (the open file) into file.items, each with its own
// model, in the file's order. A line or field that cannot be read ends the run with a
// message naming the file, the line and the field.
void readSourceFile(TextInput& input, SourceFile& file, const SourceReading& reading);

// The text in double quotes for a message: at most 60 characters shown, bytes outside printable
// ASCII as \xHH.
std::string quotedText(const std::string& text);

}  // namespace varnik
