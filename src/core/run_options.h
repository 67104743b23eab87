// What the option section decides besides the problem and the criterion options:
// where the minimizations start, how long they run, which categories enter the
// moments, the local-minima search and the output files. Written by the reader,
// read by the stages after it.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace varnik {

// Where the search history goes (LM NO, IN, FI).
enum class HistoryMode : int { None = 0, InListing = 1, InFile = 2 };

// Option LM.
struct SearchOptions {
  double centreSlope = 0.0;
  double centreIntercept = 0.0;
  int count = 0;           // start points, clamped to 0 ... 1000 when read
  double radius = 0.0;     // start points lie within this distance of the centre
  double tolerance = 0.0;  // solutions this close in both coordinates are the same minimum
  HistoryMode history = HistoryMode::None;
};

// Which options the control file gave; the option listing marks the rest [DEFAULT].
struct GivenOptions {
  bool scaleConstant = false;    // SC
  bool start = false;            // ST
  bool iterationLimit = false;   // IT
  bool newGrid = false;          // ND
  bool oldGrid = false;          // OD
  bool categoryWeights = false;  // CW (GR and PC only)
  bool momentSelection = false;  // MM (NR and MC only)
  bool standardization = false;  // FS
  bool symmetry = false;         // SY
  bool search = false;           // LM
  bool listOptions = false;      // OP
  bool finalFile = false;        // FO
  bool excludedItems = false;    // EX (ID blocks only)
  // RS, RF and TP do not count toward the section's twelve options.
  bool randomSeed = false;   // RS
  bool resultsFile = false;  // RF
  bool transformed = false;  // TP (one method or more)
  bool jackknife = false;    // JK (does not count either)
  bool equating = false;     // EQ (does not count either)
  bool curveDifferences = false;  // CD (nor this)
  bool itemGroups = false;        // IG (ID blocks only; nor this)
  bool htmlReport = false;        // HR (nor this)
  bool medianScreen = false;      // JS (nor this)
  bool lossPower = false;         // LP (nor this)
  bool jackknifeFromScratch = false;  // JF (nor this)
  // With FM blocks only, none counting: BA, LK and CH.
  bool baseForm = false;   // BA
  bool linkMode = false;   // LK
  bool chainPath = false;  // CH (one or more)
};

// A run of several forms (FM blocks): the base form by name, chain or simultaneous
// linking, and the paths the user gives, each base first.
struct FormsOptions {
  std::string baseName;  // BA; empty: the first FM block's form
  bool simultaneous = false;  // LK SI; LK CH (the default) chains
  std::vector<std::vector<std::string>> chainPaths;  // CH name name ...
  std::vector<std::string> formNames;  // the FM blocks' names, in order; empty without them
};

// The four linking methods in the order the listing shows them; option TP names one.
enum class LinkingMethod : int { MeanMean = 0, MeanSigma = 1, Haebara = 2, StockingLord = 3 };
constexpr int kLinkingMethodCount = 4;
// The methods' keywords after TP, by LinkingMethod.
constexpr const char* kMethodKeywords[kLinkingMethodCount] = {"MM", "MS", "HA", "SL"};

// Why EQ refuses MC items, whether the run's model or an item's in a form of several models.
constexpr const char* kEquatingMcText =
    "EQ cannot equate MC items: their don't-know category and guessing make the"
    " categories no ordered scores, so the items have no true or observed score to"
    " equate. Give EQ with a DR, GR, PC or NR model.";

// Option EQ: which tables, at which linking method's constants, the synthetic
// population's weights and the table file.
struct EquatingOptions {
  bool trueScore = false;                // TS or BO
  bool observedScore = false;            // OS or BO
  std::vector<LinkingMethod> methods;    // as named; the default one when none is
  double newPopulationWeight = 0.5;      // SW w1; the Old population takes 1 - w1
  std::string tableFileName;             // FI name; empty for none
  // The category weights CW gives an item it does not name (AL's, or a BL block's
  // without an item list), per column; empty where CW gives none. Items of a whole form
  // that are not linked take these, else 0 ... K - 1.
  std::vector<float> otherItemWeights;
};

// How one form's file of a calibration program was read (NE or OL FX, BG, PS, CS): its
// format, the D of its slopes and where that D came from, and the factor that put the
// slopes into the run's D.
struct SourceFileReading {
  std::string form;         // "new" or "old"
  std::string fileName;
  std::string format;       // FX, BG, PS or CS
  std::string description;  // "flexMIRT parameter file"
  double metric = 1.0;      // D of the file's slopes
  std::string metricSource; // "format", "MT" or "assumed"
  double slopeFactor = 1.0; // D_file / D_run; 1 when they are equal
};

struct RunOptions {
  double startSlope = 1.0;  // ST: start point of the first solutions
  double startIntercept = 0.0;
  int maxIterations = 20;  // IT
  // NR: one entry per category 1 ... maxCategories; MC: per category 0 ... maxCategories.
  // 1 when the category enters the moments.
  std::vector<int> momentCategorySelection;
  SearchOptions search;
  std::string historyFileName;  // LM ... FI name
  std::string finalFileName;    // FO name
  std::vector<std::string> excludedItems;  // EX: identifiers of common items left out, as given
  // The kind after ND and OD (GH, PN, PB, RN, RU, ED or SE); empty for the default grid.
  std::string newGridKind;
  std::string oldGridKind;
  int randomSeed = 0;           // RS: the seed given, 1 ... kMaxRandomSeed
  std::string resultsFileName;  // RF name
  // TP method name: by LinkingMethod, empty for a method without TP.
  std::array<std::string, kLinkingMethodCount> transformedFileNames;
  // The words after a TP file name: RT writes each value the transformation leaves as it
  // was read and every other value in the shortest form that reads back to its double;
  // CS writes a CSV table with a header row (exactly so, too); KO writes the linked
  // common items with the Old Form's values instead of their transformed ones.
  struct TransformedWords {
    bool exact = false;    // RT
    bool csv = false;      // CS
    bool keepOld = false;  // KO
  };
  std::array<TransformedWords, kLinkingMethodCount> transformedWords{};
  std::string jackknifeFileName;  // JK name; empty for JK without a per-item table file
  // IG name id id ... /: common items the jackknife leaves out together, one group per
  // IG in the order given; an item in no group is left out alone.
  struct ItemGroup {
    std::string name;
    std::vector<std::string> members;  // identifiers, as given
  };
  std::vector<ItemGroup> itemGroups;
  EquatingOptions equating;       // EQ
  std::string htmlReportFileName;  // HR name
  // The forms given as calibration programs' files, New first; empty with ID, DI and FI.
  std::vector<SourceFileReading> sourceFiles;
  FormsOptions forms;
  GivenOptions given;
};

}  // namespace varnik
