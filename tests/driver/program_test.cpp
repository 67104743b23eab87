// The command line, the console dialogue, the banner and the run's end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_harness.h"

namespace varnik::testing {
namespace {

// The console is compared whole with these texts, so their blank lines and line ends count. This
// one answers too many arguments and also opens the dialogue, where it is shown once, ahead of the
// first prompt.
const std::string kUsage = "\nGeneral Usage: Program input_file [output_file]\n\n";
// The same words refuse a listing named like the control file, from the command line or the
// dialogue, and one named like a file the control file has the run read.
const std::string kSameNames = "\nInput file name must be different from Output file name.\n\n";
const std::string kPrompt = "\nFile name missing or blank, Enter input file name: ";
const std::string kOutputPrompt = "\nEnter output file name, or Press <Enter> key: ";
// The leading line end closes the message before it, so messages joined to this text carry none of
// their own. After the message on an overlong name, which ends its own line, it shows as an empty
// line.
const std::string kTryAgain = "\nCheck the input file and Try again\n";
// One dichotomous item with the same parameters on both forms, enough for a run that ends with
// status 0. Tests also compare the control file with this text afterwards to show that it was not
// written over.
const std::string kControl = "MO DR NI 1 NE DI 1 0 0 OL DI 1 0 0 BY\n";

// For a run given its names as arguments this is the whole console output, so a stray prompt or
// warning fails the comparison.
std::string closingLine(const std::string& listing) {
  return "\nOutputs are saved into a file \"" + listing + "\"\n";
}

// Every test gets its own temporary folder holding test.inp, because the framework builds a new
// fixture and calls SetUp for each one. Names given to the program are relative to that folder,
// and path() turns the same name into one the test can open.
class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = makeTempFolder();
    writeFile(path("test.inp"), kControl);
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  // With no input given, the console is dry from the start. That suits runs with arguments, which
  // ask nothing; dialogue tests pass their answers here, one per line.
  ProgramRun run(const std::vector<std::string>& arguments, const std::string& input = "") {
    return runProgramIn(folder_, arguments, input);
  }
  std::string folder_;
};

TEST_F(ProgramTest, OneArgumentAppendsOutToTheListingName) {
  ProgramRun result = run({"test.inp"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, closingLine("test.inp.out"));
  EXPECT_TRUE(fileExists(path("test.inp.out")));
}

// --help lists every keyword of the control file on a line of its own; --version names
// the program. Neither reads a control file nor writes a listing.
TEST_F(ProgramTest, HelpAndVersionAnswerWithoutARun) {
  ProgramRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.console.find("Usage: varnik control_file [listing_file]\n"), std::string::npos) << help.console;
  for (const char* keyword : {"MO", "NI", "NC", "NE", "OL", "IS", "LC", "DI", "FI", "ID", "FX", "BG", "PS", "CS",
                              "MT", "GP", "SC", "ST", "IT", "ND", "OD", "CW", "MM", "FS", "SY", "LM", "OP", "FO",
                              "RS", "RF", "TP", "EX", "JK", "CD", "IG", "EQ", "HR", "JS", "JF", "BY"}) {
    // The line start, the two blanks and the blank after the keyword are all part of the search,
    // so a keyword that only appears inside another one's description does not count.
    EXPECT_NE(help.console.find(std::string("\n  ") + keyword + " "), std::string::npos) << keyword;
  }
  EXPECT_NE(help.console.find("users_guide.md"), std::string::npos);
  ProgramRun version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.console, "VARNIK 1.0\n");
  // Had an option been taken for a control file name, the one-argument rule would have named its
  // listing this way.
  EXPECT_FALSE(fileExists(path("--help.out")));
  EXPECT_FALSE(fileExists(path("--version.out")));
}

TEST_F(ProgramTest, TwoArgumentsNameBothFiles) {
  ProgramRun result = run({"test.inp", "listing.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, closingLine("listing.txt"));
  EXPECT_TRUE(fileExists(path("listing.txt")));
  // The second argument replaces the default listing name; it does not add a second listing.
  EXPECT_FALSE(fileExists(path("test.inp.out")));
}

TEST_F(ProgramTest, RefusalsOfTheCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string console;
  };
  // One character more than the 499 allowed.
  const std::string longName(500, 'x');
  // The first three rows name the control file in three spellings. The third leaves the folder and
  // comes back: for a folder /tmp/abc it is ../abc/test.inp, so comparing the names as text would
  // not find the match. An overlong input name gets two messages, its length and the failed
  // opening, while an overlong listing name gets only the first.
  const std::vector<Case> cases = {
      {{"test.inp", "test.inp"}, kSameNames},
      {{"test.inp", "./test.inp"}, kSameNames},
      {{"test.inp", "../" + folder_.substr(folder_.rfind('/') + 1) + "/test.inp"}, kSameNames},
      {{"a", "b", "c"}, kUsage},
      {{"missing.inp"}, "Can't open input file missing.inp\nCheck the input file and Try again\n"},
      {{"test.inp", "no/such/folder/out.txt"}, "Can't open output file no/such/folder/out.txt\n"},
      {{longName}, "\nA file name may have at most 499 characters.\nCan't open input file " +
                       longName + "\nCheck the input file and Try again\n"},
      {{"test.inp", longName}, "\nA file name may have at most 499 characters.\n"},
  };
  // All cases share one folder and test.inp is not written again between them, so a case that
  // damaged it would also disturb those after it.
  for (const Case& c : cases) {
    ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.status, 1) << c.arguments[0];
    EXPECT_EQ(result.console, c.console) << c.arguments.size() << " arguments";
  }
  // Nothing was written over the control file, and no listing appeared.
  EXPECT_EQ(readFile(path("test.inp")), kControl);
  EXPECT_FALSE(fileExists(path("test.inp.out")));
}

// The setting is quoted exactly as given, so the refusal of " 4" keeps its blank.
std::string threadRefusal(const std::string& setting) {
  return "\nVARNIK_THREADS must be a whole number from 1 to 256, but it is \"" + setting +
         "\".\n";
}

// A thread count that is not a whole number from 1 to 256 ends the run before any file
// is touched; an empty one counts as not set.
TEST_F(ProgramTest, ThreadSettingIsAWholeNumberFromOneTo256) {
  // 0 and 257 lie just outside the range. "2x", " 4" and "1.5" begin with something a lenient
  // conversion such as strtol would accept, as 2, 4 and 1, so the whole text has to be checked.
  for (const char* setting : {"0", "257", "-1", "2x", " 4", "1.5", "all"}) {
    // The fourth argument is the clock, given here only because the thread setting comes after it.
    ProgramRun result = runProgramIn(folder_, {"test.inp"}, "", 1000000000LL, setting);
    EXPECT_EQ(result.status, 1) << setting;
    EXPECT_EQ(result.console, threadRefusal(setting));
  }
  // This has to come before the next loop, whose accepted settings write this very listing.
  EXPECT_FALSE(fileExists(path("test.inp.out")));
  for (const char* setting : {"", "1", "3"}) {
    ProgramRun result = runProgramIn(folder_, {"test.inp"}, "", 1000000000LL, setting);
    EXPECT_EQ(result.console, closingLine("test.inp.out")) << setting;
  }
}

TEST_F(ProgramTest, DialogueAcceptsANameAtTheThirdAttempt) {
  // The answers are an empty line, a line of blanks, the control file, and an empty line that
  // takes the default listing name. The first two each use up one of the three attempts.
  ProgramRun result = run({}, "\n   \ntest.inp\n\n");
  std::string expected = kUsage + kPrompt + "\nNot a proper name for input file!" + kTryAgain +
                         kPrompt + "\nNot a proper name for input file!" + kTryAgain + kPrompt +
                         kOutputPrompt + closingLine("test.inp.out");
  EXPECT_EQ(result.console, expected);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(fileExists(path("test.inp.out")));
}

TEST_F(ProgramTest, DialogueEndsAfterThreeFailedAttempts) {
  // A missing file, a blank line, then the console runs dry (read as a blank line).
  ProgramRun result = run({}, "missing.inp\n\t \n");
  // The third failure still shows the advice to try again, then the closing message in place of a
  // fourth prompt.
  std::string expected = kUsage + kPrompt + "\nCan't open input file \"missing.inp\"" + kTryAgain +
                         kPrompt + "\nNot a proper name for input file!" + kTryAgain + kPrompt +
                         "\nNot a proper name for input file!" + kTryAgain +
                         "\nInput file opening error! Program is terminated\n";
  EXPECT_EQ(result.console, expected);
  EXPECT_EQ(result.status, 1);
}

TEST_F(ProgramTest, DialogueNameWithABlankIsNotBlank) {
  writeFile(path("my file.txt"), kControl);
  // Blanks inside a name are kept. The second answer holds nothing but blanks and counts as
  // pressing Enter, so the listing gets the default name.
  ProgramRun result = run({}, "my file.txt\n  \n");
  EXPECT_EQ(result.console, kUsage + kPrompt + kOutputPrompt + closingLine("my file.txt.out"));
  EXPECT_TRUE(fileExists(path("my file.txt.out")));
}

TEST_F(ProgramTest, DialogueRefusesAnOverlongNameAsAFailedAttempt) {
  // The overlong line must be consumed whole. If its tail stayed in the input, the second attempt
  // would read that instead of test.inp, and the later answers would shift by one.
  ProgramRun result = run({}, std::string(500, 'y') + "\ntest.inp\nout.txt\n");
  std::string expected = kUsage + kPrompt + "\nNot a proper name for input file!" +
                         "\nA file name may have at most 499 characters.\n" + kTryAgain + kPrompt +
                         kOutputPrompt + closingLine("out.txt");
  EXPECT_EQ(result.console, expected);
}

TEST_F(ProgramTest, DialogueRefusesTheControlFileAsListing) {
  for (const std::string& listing : {std::string("test.inp"), std::string("./test.inp")}) {
    // The control file may be asked for three times, but the listing name only once: the console
    // ends with the refusal, without another prompt.
    ProgramRun result = run({}, "test.inp\n" + listing + "\n");
    EXPECT_EQ(result.console, kUsage + kPrompt + kOutputPrompt + kSameNames) << listing;
  }
  EXPECT_EQ(readFile(path("test.inp")), kControl);
}

TEST_F(ProgramTest, DialogueListingThatCannotBeOpened) {
  ProgramRun result = run({}, "test.inp\nno/such/out.txt\n");
  // The dialogue puts the name in quotes, while the command line shows it bare in the same
  // message.
  EXPECT_EQ(result.console,
            kUsage + kPrompt + kOutputPrompt + "Can't open output file \"no/such/out.txt\"\n");
}

TEST_F(ProgramTest, BannerOpensTheListing) {
  run({"test.inp"});
  const std::string listing = readFile(path("test.inp.out"));
  const std::vector<std::string> fixed = {
      "      /****************************************************************/\n",
      "      /*                            VARNIK                            */\n",
      "      /*  A Computer Program for Polytomous IRT Scale Transformation  */\n",
      "      /*                         Version  1.0                         */\n",
      "      /*                                                              */\n",
  };
  std::string expectedStart;
  for (const std::string& line : fixed) expectedStart += line;
  ASSERT_EQ(listing.compare(0, expectedStart.size(), expectedStart), 0);

  // Nine framed lines of 73 characters, line end included; credit lines in the same frame.
  std::size_t position = 0;
  for (int line = 0; line < 9; ++line) {
    std::size_t end = listing.find('\n', position);
    // Without a line end, end + 1 would wrap to 0 and the loop would start over at the top of the
    // listing, so the test stops here.
    ASSERT_NE(end, std::string::npos);
    std::string text = listing.substr(position, end + 1 - position);
    EXPECT_EQ(text.size(), 73u) << "line " << line + 1;
    EXPECT_EQ(text.compare(0, 8, "      /*"), 0) << "line " << line + 1;
    EXPECT_EQ(text.compare(70, 3, "*/\n"), 0) << "line " << line + 1;
    position = end + 1;
  }
  // With lines of 73 characters, line n starts at (n - 1) * 73. The ninth repeats the top border,
  // and the seventh equals the fifth, which is the blank framed line above.
  EXPECT_EQ(listing.substr(8 * 73, 73), fixed[0]);
  EXPECT_EQ(listing.substr(4 * 73, 73), listing.substr(6 * 73, 73));
}

}  // namespace
}  // namespace varnik::testing

namespace varnik::testing {
namespace {

// The real executable, its dialogue answered through standard input.
TEST(ExecutableTest, DialogueThroughStandardInput) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/test.inp", kControl);
  writeFile(folder + "/answers.txt", "   \ntest.inp\nlisting.txt\n");
  // The macro is a string literal, joined to its neighbours when compiled. The last command is
  // echo, so the shell itself returns 0 whatever the program did, and the program's own status is
  // read from status.txt.
  const std::string command = "cd '" + folder + "' && '" VARNIK_EXECUTABLE
                              "' < answers.txt > console.txt; echo $? > status.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readFile(folder + "/status.txt"), "0\n");
  EXPECT_EQ(readFile(folder + "/console.txt"),
            kUsage + kPrompt + "\nNot a proper name for input file!" + kTryAgain + kPrompt +
                kOutputPrompt + closingLine("listing.txt"));
  EXPECT_TRUE(fileExists(folder + "/listing.txt"));
}

// The executable reads its thread count from the environment.
TEST(ExecutableTest, ThreadCountFromTheEnvironment) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/test.inp", kControl);
  // The assignment ahead of the command holds for that one process and leaves the environment of
  // the tests as it was.
  const std::string command = "cd '" + folder + "' && VARNIK_THREADS=many '" VARNIK_EXECUTABLE
                              "' test.inp > console.txt; echo $? > status.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readFile(folder + "/status.txt"), "1\n");
  EXPECT_EQ(readFile(folder + "/console.txt"), threadRefusal("many"));
  EXPECT_FALSE(fileExists(folder + "/test.inp.out"));
}

// The kept curves' budget comes from the environment: a value that is no size is refused
// before any file is touched, and no budget changes a byte of the listing (0 keeps only
// the expected scores).
TEST(ExecutableTest, CurveMemoryFromTheEnvironment) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/test.inp", withOptions(exampleFile("gr_example.inp"), "JK"));
  // The setting goes in front of the executable as shell text, so it may be an assignment or a
  // command such as env with its arguments.
  const auto runWith = [&](const std::string& setting, const std::string& listing) {
    const std::string command = "cd '" + folder + "' && " + setting + " '" VARNIK_EXECUTABLE
                                "' test.inp " + listing + " > console.txt; echo $? > status.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return readFile(folder + "/status.txt");
  };
  EXPECT_EQ(runWith("VARNIK_CURVE_MEMORY=64M", "refused.out"), "1\n");
  EXPECT_EQ(readFile(folder + "/console.txt"),
            "\nVARNIK_CURVE_MEMORY must be a whole number of MiB from 0 to 1048576, but it is "
            "\"64M\".\n");
  EXPECT_FALSE(fileExists(folder + "/refused.out"));
  // Removing the variable keeps a value set in the shell that runs the tests from shaping the
  // listing the others are compared with.
  ASSERT_EQ(runWith("env -u VARNIK_CURVE_MEMORY", "default.out"), "0\n");
  for (const char* setting : {"VARNIK_CURVE_MEMORY=0", "VARNIK_CURVE_MEMORY=", "VARNIK_CURVE_MEMORY=1"}) {
    // Each setting writes budget.out again. Stopping on a failed run keeps the listing of the
    // setting before it from being compared in its place.
    ASSERT_EQ(runWith(setting, "budget.out"), "0\n") << setting;
    EXPECT_EQ(readFile(folder + "/budget.out"), readFile(folder + "/default.out")) << setting;
  }
}

}  // namespace
}  // namespace varnik::testing

namespace varnik::testing {
namespace {

// A listing named like a file the run reads is refused before that file is read,
// and the file keeps its content: the listing is written only after all input.
TEST(ListingNamesAnInputFile, TheInputFileIsLeftIntact) {
  struct Case {
    std::string control;
    std::string listing;
    std::string inputName;
    std::string inputText;
  };
  // The three rows cover the places where a control file names an input: the New Form's items, the
  // Old Form's items and a grid. The "./" stands once in the control file and once in the listing
  // name, so both sides must be resolved to the file itself.
  const std::vector<Case> cases = {
      {"MO DR NI 1 NE FI items.txt OL DI 1 0 0 BY\n", "items.txt", "items.txt", "1 0 0\n"},
      {"MO DR NI 1 NE DI 1 0 0 OL FI ./items.txt BY\n", "items.txt", "items.txt", "1 0 0\n"},
      {"MO DR NI 1 NE DI 1 0 0 OL DI 1 0 0 OD 2 SE FI grid.txt BY\n", "./grid.txt", "grid.txt",
       "-1 1 1 1\n"},
  };
  for (const Case& c : cases) {
    const std::string folder = makeTempFolder();
    writeFile(folder + "/run.inp", c.control);
    writeFile(folder + "/" + c.inputName, c.inputText);
    ProgramRun result = runProgramIn(folder, {"run.inp", c.listing});
    EXPECT_EQ(result.status, 1);
    // Reading stopped at the file's name.
    EXPECT_EQ(result.console, kSameNames + "Reading stopped at line 1 of the control file.\n")
        << c.control;
    EXPECT_EQ(readFile(folder + "/" + c.inputName), c.inputText) << c.control;
  }
}

TEST(ListingNamesAnInputFile, AnErrorAfterTheEchoStillLeavesTheListing) {
  const std::string folder = makeTempFolder();
  // XX is no keyword, so reading stops after both forms have been read and echoed.
  writeFile(folder + "/run.inp", "MO DR NI 1 NE DI 1 0 0 OL DI 1 0 0 XX BY\n");
  ProgramRun result = runProgramIn(folder, {"run.inp"});
  EXPECT_EQ(result.status, 1);
  const std::string listing = readFile(folder + "/run.inp.out");
  // The echo up to the word that stopped the run, then the message the console shows.
  EXPECT_EQ(placeOf(result.console), "Reading stopped at line 1 of the control file.");
  // The expected end is built from the last echoed block, the Old Form's single item, and from
  // what the console showed, so listing and console must report the same error.
  const std::string tail =
      stoppedListingEnd("\nOL DI\n#0001:   1.000   0.000   0.000\n", result.console);
  // Checked first because the subtraction below is unsigned: a shorter listing would give a huge
  // position and substr would throw.
  ASSERT_GE(listing.size(), tail.size());
  EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail);
}

}  // namespace
}  // namespace varnik::testing
