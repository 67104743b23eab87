// Faults of the machine around a run, on the real file system: signals, a console
// that stops reading, a full device, a file-size limit, two runs on one listing,
// names that lead to one file, and control files and listings on FIFOs. Where a
// signal or a process limit is part of the fault, the real executable runs.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/child_run.h"
#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

const std::string kAtLine1 = "Reading stopped at line 1 of the control file.";
const std::string kForms = "MO DR NI 2 NE DI 1 0 0.2 1.2 0.5 0.1 OL DI 1 0.1 0.2 1.1 0.4 0.1 ";
const std::string kOtherForms = "MO DR NI 2 NE DI 1 0 0.2 1.3 0.4 0.1 OL DI 1 0.1 0.2 1.0 0.3 0.1 ";
// 1000 restarts print far more console text than the pipe holds: a run whose console
// is not read stops in the middle of its search.
const std::string kLongSearch = "LM 1 0 / 1000 0.5 0.001 FI run.his FO run.fin BY\n";
const std::string kSameOutputs = "\nThis file name must be different from other output file names!";
const std::string kSameInputOutput = "\nInput file name must be different from Output file name.\n\n";

const std::vector<std::string> kOutputNames = {"run.inp.out", "run.his", "run.fin"};

void writePreviousOutputs(const std::string& folder) {
  for (const std::string& name : kOutputNames) writeFile(folder + "/" + name, "previous " + name + "\n");
}

void expectPreviousOutputs(const std::string& folder) {
  for (const std::string& name : kOutputNames) {
    EXPECT_EQ(readFile(folder + "/" + name), "previous " + name + "\n") << name;
  }
}

bool isTemporaryName(const std::string& name) {
  return name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// The names in the folder other than the stray temporary files a SIGKILL may leave.
std::vector<std::string> namesBesideTemporaries(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : folderNames(folder)) {
    if (!isTemporaryName(name)) names.push_back(name);
  }
  return names;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const std::vector<std::string> kRunFolderNames = {"run.fin", "run.his", "run.inp", "run.inp.out"};

// A search stopped by a signal leaves the listing, history and final-solutions files
// of the previous run as they were; the handled signals leave no temporary file.
TEST(FaultsTest, ARunKilledDuringItsSearchLeavesThePreviousFiles) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signalNumber);
    const std::string folder = makeTempFolder();
    writeFile(folder + "/run.inp", kForms + kLongSearch);
    writePreviousOutputs(folder);
    ChildRun run = ChildRun::executable({folder, {"run.inp"}});
    ASSERT_TRUE(run.readUntil("\nIteration 1")) << run.console();
    run.signal(signalNumber);
    const int status = run.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    EXPECT_EQ(run.console().find("Outputs are saved"), std::string::npos);
    expectPreviousOutputs(folder);
    if (signalNumber == SIGKILL) {
      EXPECT_EQ(namesBesideTemporaries(folder), kRunFolderNames);
    } else {
      EXPECT_EQ(folderNames(folder), kRunFolderNames);
    }
  }
}

// A console whose reader has gone fails quietly: the run completes with its files.
TEST(FaultsTest, AConsoleThatStopsReadingDoesNotEndTheRun) {
  // Without a search the listing can be compared with an undisturbed run's.
  const std::string reference = makeTempFolder();
  std::string expected;
  runControlText(reference, kForms + "BY\n", &expected);
  const std::string folder = makeTempFolder();
  writeFile(folder + "/run.inp", kForms + "BY\n");
  ChildRun quiet = ChildRun::executable({folder, {"run.inp"}, -1, true});
  int status = quiet.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(readFile(folder + "/run.inp.out"), expected);

  // A search writes to the console all along.
  writeFile(folder + "/run.inp", kForms + kLongSearch);
  writePreviousOutputs(folder);
  ChildRun searching = ChildRun::executable({folder, {"run.inp"}, -1, true});
  status = searching.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string listing = readFile(folder + "/run.inp.out");
  const std::string guide = kTermCodeGuide;
  ASSERT_GT(listing.size(), guide.size());
  EXPECT_EQ(listing.substr(listing.size() - guide.size()), guide);
  EXPECT_NE(readFile(folder + "/run.his").find("===[History of Local Minima Search]==="),
            std::string::npos);
  EXPECT_EQ(readFile(folder + "/run.fin").rfind("===[Final Summary of Solutions by Methods]===", 0), 0u);
}

// A file-size limit makes a write fail (it does not end the process): the run stops
// with the file's name and the reason, and the previous listing stays.
TEST(FaultsTest, AFileSizeLimitStopsTheRunAndKeepsThePreviousListing) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/run.inp", kForms + "BY\n");
  writePreviousOutputs(folder);
  ChildRun run = ChildRun::executable({folder, {"run.inp"}, 1024});
  const int status = run.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(run.console(), "\nCan't write output file \"run.inp.out\": File too large\n");
  expectPreviousOutputs(folder);
  EXPECT_EQ(folderNames(folder), kRunFolderNames);
}

// Two runs naming one listing, history and final-solutions file at once: the second
// starts while the first is in its search, the first ends, then the second. Each file
// is the complete file of the run that ended last.
TEST(FaultsTest, TwoRunsAtOnceLeaveTheCompleteFilesOfOne) {
  const std::vector<std::string> controls = {
      kForms + "LM 1 0 / 1000 0.5 0.001 FI shared.his FO shared.fin BY\n",
      kOtherForms + "LM 1 0 / 1000 0.5 0.001 FI shared.his FO shared.fin BY\n"};
  const std::vector<std::string> outputs = {"shared.out", "shared.his", "shared.fin"};
  // The files of each run made alone.
  std::vector<std::vector<std::string>> alone;
  for (std::size_t k = 0; k < controls.size(); ++k) {
    const std::string folder = makeTempFolder();
    const std::string control = "run" + std::to_string(k + 1) + ".inp";
    writeFile(folder + "/" + control, controls[k]);
    ASSERT_EQ(runProgramIn(folder, {control, "shared.out"}).status, 0);
    alone.emplace_back();
    for (const std::string& output : outputs) alone.back().push_back(readFile(folder + "/" + output));
  }
  ASSERT_NE(alone[0][0], alone[1][0]);

  const std::string folder = makeTempFolder();
  writeFile(folder + "/run1.inp", controls[0]);
  writeFile(folder + "/run2.inp", controls[1]);
  ChildRun first = ChildRun::inProcess({folder, {"run1.inp", "shared.out"}});
  ASSERT_TRUE(first.readUntil("\nIteration 1"));
  ChildRun second = ChildRun::inProcess({folder, {"run2.inp", "shared.out"}});
  ASSERT_TRUE(second.readUntil("\nIteration 1"));
  int status = first.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  status = second.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(readFile(folder + "/" + outputs[i]), alone[1][i]) << outputs[i];
  }
  EXPECT_EQ(folderNames(folder),
            (std::vector<std::string>{"run1.inp", "run2.inp", "shared.fin", "shared.his", "shared.out"}));
}

// Output names are compared by the file they lead to, also before it exists; a name
// that cannot be resolved is refused. The names are given as a
// user gives them, relative to the current folder of the real executable.
TEST(FaultsTest, NamesThatLeadToOneFileAreRefused) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> links;  // link name, where it leads
    std::string options;
    std::string console;
  };
  const std::string search = "LM 1 0 / 2 0.5 0.001 FI a.his ";
  const std::vector<Case> cases = {
      {{}, search + "FO ./a.his", kSameOutputs},
      {{}, search + "FO sub/../a.his", kSameOutputs},
      {{{"link.fin", "a.his"}}, search + "FO link.fin", kSameOutputs},
      {{{"deeper.fin", "link.fin"}, {"link.fin", "sub/../a.his"}}, search + "FO deeper.fin", kSameOutputs},
      // The listing is not there yet: it takes its name when the run completes.
      {{{"listing.lnk", "run.inp.out"}}, "FO listing.lnk", kSameOutputs},
      {{{"control.lnk", "run.inp"}}, "FO control.lnk", kSameInputOutput},
      // A loop of links resolves to nothing: refused for what it is.
      {{{"loop1", "loop2"}, {"loop2", "loop1"}},
       "FO loop1",
       "\nThe output file name < loop1 > cannot be resolved: Too many levels of symbolic links."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string folder = makeTempFolder();
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
    for (const auto& link : c.links) {
      ASSERT_EQ(::symlink(link.second.c_str(), (folder + "/" + link.first).c_str()), 0);
    }
    writeFile(folder + "/run.inp", kForms + c.options + " BY\n");
    ChildRun run = ChildRun::executable({folder, {"run.inp"}});
    const int status = run.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // Each name is refused right after it is read.
    EXPECT_EQ(run.console(), withPlace(c.console, kAtLine1));
    EXPECT_FALSE(fileExists(folder + "/a.his"));
  }
}

// In a folder deeper than a path can name, the names still resolve (through the
// folder itself, not its path).
TEST(FaultsTest, NamesInAVeryDeepFolderAreCompared) {
  const std::string folder = makeTempFolder();
  ChildOptions options{folder, {"run.inp"}};
  options.depth = 25;  // 5000 characters
  options.controlText = kForms + "LM 1 0 / 2 0.5 0.001 FI a.his FO ./a.his BY\n";
  ChildRun run = ChildRun::inProcess(options);
  const int status = run.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(run.console(), withPlace(kSameOutputs, kAtLine1));
  EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

// Every output file is created, as its temporary file beside the target, when the
// option section ends: one in a folder that does not exist stops the run there, before
// any linking or search, as FO does, and the run leaves no file of its own behind. A
// results file that can be created gets the failed run's record.
TEST(FaultsTest, AnOutputFileInAMissingFolderStopsTheRunBeforeAnyLinking) {
  struct Case {
    std::string options;
    std::string missing;
  };
  const std::vector<Case> cases = {
      {"RF nodir/x.json", "nodir/x.json"},
      {"TP HA nodir/x.par", "nodir/x.par"},
      {"JK nodir/x.tsv", "nodir/x.tsv"},
      {"RF run.json TP MM run.par JK nodir/x.tsv", "nodir/x.tsv"},
  };
  const std::string search = "LM 1 0 / 5 0.5 0.001 FI run.his FO run.fin ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string folder = makeTempFolder();
    writePreviousOutputs(folder);
    std::string listing;
    ProgramRun run = runControlText(folder, kForms + search + c.options + " BY\n", &listing);
    const std::string message = "\nCan't open file < " + c.missing + " >";
    EXPECT_EQ(run.status, 1);
    // Nothing after the message but its line end: no search progress, no place (no word
    // is read after BY).
    EXPECT_EQ(run.console, message + "\n");
    EXPECT_EQ(listing.find("===["), std::string::npos) << listing;
    EXPECT_TRUE(endsWith(listing, stoppedListingEnd("\nBY", message))) << listing;
    EXPECT_EQ(readFile(folder + "/run.his"), "previous run.his\n");
    EXPECT_EQ(readFile(folder + "/run.fin"), "previous run.fin\n");
    std::vector<std::string> names = kRunFolderNames;
    if (c.options.rfind("RF run.json", 0) == 0) {
      const std::string record = readFile(folder + "/run.json");
      EXPECT_NE(record.find("\"completed\": false"), std::string::npos) << record;
      EXPECT_NE(record.find("\"error\": \"Can't open file < nodir/x.tsv >\""), std::string::npos)
          << record;
      names.push_back("run.json");
    }
    EXPECT_EQ(folderNames(folder), names);
  }
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  all.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Memory follows what has been read, not what a count promises, and counts that must
// agree are compared before anything is taken: a few bytes never cost much memory.
// Block lists cost what they hold. Each run is the real executable; its peak resident
// memory is the system's account of the ended process.
// Peak memory a tiny input may take. AddressSanitizer's shadow memory and quarantine alone
// take tens of MiB, so under it the bound counts from a run that reads a single keyword.
long long tinyInputMemoryBound() {
  constexpr long long kBound = 64LL << 20;
#if defined(__SANITIZE_ADDRESS__)
  static const long long base = [] {
    const std::string folder = makeTempFolder();
    writeFile(folder + "/run.inp", "MO");
    ChildRun run = ChildRun::executable({folder, {"run.inp", "run.out"}});
    run.finish();
    return run.peakMemory();
  }();
  return base + kBound;
#else
  return kBound;
#endif
}

TEST(FaultsTest, ResourcesFollowTheInput) {
  const std::string kData = "\n\nData Reading Error\n\n";
  const std::string kMemory =
      "\nNot enough memory !!! \n\nYou may need to terminate other programs being used.\n";
  const std::string grItems = "NE IS DI 1 0  1 0\nOL IS DI 1 0  1 0.1\n";
  struct Case {
    std::string control;  // "" for /dev/zero
    std::string console;
  };
  const std::string line1 = "\nReading stopped at line 1 of the control file.\n";
  const std::string atEnd = "\nReading stopped at the end of the control file, after line 1.\n";
  const std::vector<Case> cases = {
      // The smallest store NI asks for passes the limit: refused at once.
      {"MO DR NI 268435455 NE DI 1 0 0", kMemory + line1.substr(1)},
      {"MO GR NI 200000000 NC BL 1 / ( 2 200000000 ) 1 TO 200000000", kMemory + line1.substr(1)},
      // Within the limit, the store takes room but is filled only as far as items come.
      {"MO DR NI 30000000 NE DI 1 0 0",
       kData + "Expected a number for value 1 (a) of item 2 of the New Form (NE), but the control file ended" +
           atEnd},
      {"MO GR NI 20000000 NC BL 1 / ( 2 20000000 ) 1 TO 20000000 NE IS DI 1 0",
       kData + "Expected a number for value 1 (a) of item 2 of the New Form (NE), but the control file ended" +
           atEnd},
      {"MO MC NI 1 NC AL 30000000 NE DI 1 2",
       kData + "Expected a number for value 3 (a2) of item 1 of the New Form (NE), but the control file ended" +
           atEnd},
      {"MO NR NI 1 NC AL 2 NE DI 1 1 0 0 OL DI 1 1 0 0 MM SE 268435455 / 1 TO 268435455 BY",
       kData + "The number of categories after MM SE must be at most 2, the categories of the model "
               "(1 to 2), but it is 268435455." + line1},
      // A control file without white space or end.
      {"", kData + "A word of the control file has more than 1000 characters.\n"},
      // 300,000 blocks without a list, 3 MB: each costs its words, not the items.
      {"MO GR NI 1000 NC BL 300000" + repeated(" / ( 2 0 )", 300000) + " NE IS DI",
       kData + "Expected a number for value 1 (a) of item 1 of the New Form (NE), but the control file ended" +
           atEnd},
      {"MO GR NI 2 NC AL 2 " + grItems + "CW BL 300000" + repeated(" / ( 2 0 ) ( 1 2 )", 300000) + " BY",
       "\nOutputs are saved into a file \"run.out\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control.substr(0, 80));
    const std::string folder = makeTempFolder();
    writeFile(folder + "/run.inp", c.control);
    ChildRun run = ChildRun::executable({folder, {c.control.empty() ? "/dev/zero" : "run.inp", "run.out"}});
    run.finish();
    EXPECT_EQ(run.console(), c.console);
    EXPECT_LT(run.peakMemory(), tinyInputMemoryBound());
  }
}

// Text into a FIFO from another thread, as a pipe delivers it.
class FifoWriter {
public:
  FifoWriter(const std::string& path, std::string text)
      : thread_([path, text] {
          int fifo = ::open(path.c_str(), O_WRONLY);
          if (fifo < 0) return;
          std::size_t done = 0;
          while (done < text.size()) {
            ssize_t written = ::write(fifo, text.data() + done, text.size() - done);
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
          }
          ::close(fifo);
        }) {}
  ~FifoWriter() { thread_.join(); }

private:
  std::thread thread_;
};

// A control file read from a pipe gives the run a regular file gives: nothing of it
// is read twice, so nothing is lost where a file would be rewound.
TEST(FaultsTest, AControlFileFromAPipeReadsAsFromAFile) {
  const std::vector<std::string> controls = {
      kForms + "BY\n",
      "\n  \t" + kForms + "BY\n",
      "/* a heading */\n" + kForms + "BY\n",
      "/*heading */ " + kForms + "BY\n",
      "/**/ " + kForms + "BY\n",
      "MO",
      "",
  };
  for (const std::string& control : controls) {
    SCOPED_TRACE(control);
    const std::string fromFile = makeTempFolder();
    std::string expected;
    ProgramRun file = runControlText(fromFile, control, &expected);

    const std::string fromPipe = makeTempFolder();
    ASSERT_EQ(::mkfifo((fromPipe + "/run.inp").c_str(), 0644), 0);
    ProgramRun pipe;
    {
      FifoWriter writer(fromPipe + "/run.inp", control);
      pipe = runProgramIn(fromPipe, {"run.inp"});
    }
    EXPECT_EQ(pipe.console, file.console);
    EXPECT_EQ(pipe.status, file.status);
    EXPECT_EQ(readFile(fromPipe + "/run.inp.out"), expected);
  }
}

bool isCharacterDevice(const std::string& path, dev_t& device) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  device = status.st_rdev;
  return true;
}

// A listing on a FIFO or a device is written in place, opened once: a FIFO's reader
// gets the whole listing at its first open, and no node is ever replaced. The FIFO
// comes first: were special files renamed over, it would show without harming
// /dev/full.
TEST(FaultsTest, AListingOnAFifoOrADeviceIsWrittenInPlace) {
  const std::string reference = makeTempFolder();
  std::string expected;
  runControlText(reference, kForms + "BY\n", &expected);

  const std::string folder = makeTempFolder();
  writeFile(folder + "/run.inp", kForms + "BY\n");
  const std::string fifo = folder + "/listing.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // What the reader gets at each open, until the test is done.
  std::vector<std::string> sessions;
  std::atomic<bool> stop{false};
  std::atomic<bool> stopped{false};
  std::thread reader([&] {
    while (true) {
      int descriptor = ::open(fifo.c_str(), O_RDONLY);
      if (descriptor < 0) break;
      std::string text;
      char buffer[4096];
      ssize_t size;
      while ((size = ::read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, size);
      ::close(descriptor);
      sessions.push_back(text);
      if (stop) break;
    }
    stopped = true;
  });
  ProgramRun run = runProgramIn(folder, {"run.inp", "listing.fifo"});
  stop = true;
  // A reader waiting at its next open is let through with an empty session.
  while (!stopped) {
    int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (descriptor >= 0) ::close(descriptor);
    std::this_thread::yield();
  }
  reader.join();
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(sessions.empty());
  EXPECT_EQ(sessions[0], expected);
  struct stat status;
  ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
  ASSERT_TRUE(S_ISFIFO(status.st_mode));

  dev_t device = 0;
  ASSERT_TRUE(isCharacterDevice("/dev/null", device));
  run = runProgramIn(folder, {"run.inp", "/dev/null"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "\nOutputs are saved into a file \"/dev/null\"\n");
  dev_t after = 0;
  ASSERT_TRUE(isCharacterDevice("/dev/null", after));
  ASSERT_EQ(after, device);

  ASSERT_TRUE(isCharacterDevice("/dev/full", device));
  run = runProgramIn(folder, {"run.inp", "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, "\nCan't write output file \"/dev/full\": No space left on device\n");
  EXPECT_TRUE(isCharacterDevice("/dev/full", after));
  EXPECT_EQ(after, device);
  EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"listing.fifo", "run.inp"}));
}

std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

ino_t inodeOf(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_ino;
}

// A name that stands for one of the program's own descriptors (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1, /dev/stderr) is written where that descriptor writes: a console
// appended to a file keeps the file's earlier content and its inode, and the closing line
// follows what the run wrote there. The shell sets up the console as a user's would.
TEST(FaultsTest, ANameOfTheConsolesDescriptorWritesWhereTheDescriptorDoes) {
  const std::string reference = makeTempFolder();
  std::string expectedListing;
  runControlText(reference, kForms + "BY\n", &expectedListing);
  struct Case {
    std::string arguments;  // after the program's name
    std::string redirection;
    std::string closingName;
  };
  const std::vector<Case> cases = {
      {"run.inp /dev/stdout", ">> log.txt", "/dev/stdout"},
      {"run.inp /dev/fd/1", ">> log.txt", "/dev/fd/1"},
      {"run.inp /proc/self/fd/1", ">> log.txt", "/proc/self/fd/1"},
      {"run.inp /dev/stderr", "2>> log.txt", ""},
      // Truncated by the shell: the descriptor's place is the file's start.
      {"run.inp /dev/stdout", "> log.txt", "/dev/stdout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + " " + c.redirection);
    const std::string folder = makeTempFolder();
    writeFile(folder + "/run.inp", kForms + "BY\n");
    writeFile(folder + "/log.txt", "earlier\n");
    const ino_t before = inodeOf(folder + "/log.txt");
    const std::string command = "cd " + shellQuoted(folder) + " && " +
                                shellQuoted(VARNIK_EXECUTABLE) + " " + c.arguments + " " +
                                c.redirection;
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(inodeOf(folder + "/log.txt"), before);
    const std::string earlier = c.redirection[0] == '>' && c.redirection[1] == ' ' ? "" : "earlier\n";
    const std::string closing =
        c.closingName.empty() ? "" : "\nOutputs are saved into a file \"" + c.closingName + "\"\n";
    EXPECT_EQ(readFile(folder + "/log.txt"), earlier + expectedListing + closing);
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"log.txt", "run.inp"}));
  }

  // The results file through the console, appended likewise.
  const std::string folder = makeTempFolder();
  writeFile(folder + "/run.inp", kForms + "RF /dev/stdout BY\n");
  writeFile(folder + "/log.txt", "earlier\n");
  const ino_t before = inodeOf(folder + "/log.txt");
  const std::string command =
      "cd " + shellQuoted(folder) + " && " + shellQuoted(VARNIK_EXECUTABLE) + " run.inp >> log.txt";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(inodeOf(folder + "/log.txt"), before);
  const std::string log = readFile(folder + "/log.txt");
  EXPECT_EQ(log.rfind("earlier\n{\n  \"program\"", 0), 0u) << log;
  EXPECT_NE(log.find("\"completed\": true"), std::string::npos) << log;
  EXPECT_TRUE(endsWith(log, "}\n\nOutputs are saved into a file \"run.inp.out\"\n")) << log;
}

// An output file that fails when the run closes it (a full device) stops the run, and the
// listing then ends with the report: it never looks like the listing of a completed run.
TEST(FaultsTest, AFailedWriteAtTheEndIsReportedAtTheListingsEnd) {
  const std::string message = "\nCan't write output file \"/dev/full\": No space left on device\n";
  for (const std::string options : {"FO /dev/full", "TP HA /dev/full", "JK /dev/full", "RF /dev/full"}) {
    SCOPED_TRACE(options);
    const std::string folder = makeTempFolder();
    std::string listing;
    const ProgramRun run = runControlText(folder, kForms + options + " BY\n", &listing);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, message);
    EXPECT_TRUE(endsWith(listing, std::string(kTermCodeGuide) + message)) << listing;
  }
}

// An output file on a FIFO that no program reads: the run waits a few seconds for a
// reader, then ends naming the file, the FIFO left as it was. The runs wait side by side.
TEST(FaultsTest, AnOutputOnAFifoNobodyReadsEndsTheRunAfterAShortWait) {
  struct Case {
    std::vector<std::string> arguments;
    std::string options;
    std::string failure;  // the report's first line
  };
  const std::string search = "LM 1 0 / 2 0.5 0.001 ";
  const std::vector<Case> cases = {
      {{"run.inp", "out.fifo"}, "", "Can't open output file out.fifo"},
      {{"run.inp"}, search + "FI out.fifo", "\nCan't open file < out.fifo >"},
      {{"run.inp"}, "FO out.fifo", "Can't open file < out.fifo >"},
      {{"run.inp"}, "RF out.fifo", "\nCan't open file < out.fifo >"},
      {{"run.inp"}, "TP HA out.fifo", "\nCan't open file < out.fifo >"},
      {{"run.inp"}, "JK out.fifo", "\nCan't open file < out.fifo >"},
  };
  const std::string reason = "\nNo program opened this FIFO for reading within " +
                             std::to_string(kFifoReaderWaitSeconds) + " seconds.\n";
  std::vector<std::string> folders;
  std::vector<ChildRun> runs;
  for (const Case& c : cases) {
    folders.push_back(makeTempFolder());
    writeFile(folders.back() + "/run.inp", kForms + c.options + " BY\n");
    ASSERT_EQ(::mkfifo((folders.back() + "/out.fifo").c_str(), 0644), 0);
    runs.push_back(ChildRun::executable({folders.back(), c.arguments}));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].options);
    const int status = runs[i].finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(runs[i].console().rfind(cases[i].failure + reason, 0), 0u) << runs[i].console();
    struct stat node {};
    EXPECT_EQ(::stat((folders[i] + "/out.fifo").c_str(), &node), 0);
    EXPECT_TRUE(S_ISFIFO(node.st_mode));
    std::vector<std::string> names = {"out.fifo", "run.inp"};
    if (cases[i].arguments.size() == 1) {
      names.push_back("run.inp.out");
      EXPECT_TRUE(endsWith(readFile(folders[i] + "/run.inp.out"), cases[i].failure + reason));
    }
    EXPECT_EQ(folderNames(folders[i]), names);
  }
}

// An output in a folder that cannot be searched is refused for what it is, not as a name
// that another output has. The run is one to which the folder's permissions apply.
TEST(FaultsTest, AnOutputInAFolderThatCannotBeSearchedIsRefusedAsSuch) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FO locked/x.fin", "locked/x.fin"},
      {"LM 1 0 / 2 0.5 0.001 FI locked/x.his", "locked/x.his"},
      {"RF locked/x.json", "locked/x.json"},
      {"TP HA locked/x.par", "locked/x.par"},
      {"JK locked/x.tsv", "locked/x.tsv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const std::string folder = makeTempFolder();
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((folder + "/locked").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((folder + "/locked").c_str(), 0666), 0);  // read, not search
    writeFile(folder + "/run.inp", kForms + c.first + " BY\n");
    ChildOptions options{folder, {"run.inp"}};
    options.unprivileged = true;
    ChildRun run = ChildRun::executable(options);
    const int status = run.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(run.console(),
              withPlace("\nThe output file name < " + c.second +
                            " > cannot be resolved: a folder on its way cannot be searched "
                            "(Permission denied).",
                        kAtLine1));
    ASSERT_EQ(::chmod((folder + "/locked").c_str(), 0755), 0);
  }
}

// The output folder moved away while the run searches: the run ends with the report, its
// temporary files are removed from the folder wherever it went, and no file of the failed
// run is put in place there.
TEST(FaultsTest, AnOutputFolderMovedDuringTheRunGetsNothingAndKeepsNoTemporary) {
  const std::string folder = makeTempFolder();
  ASSERT_EQ(::mkdir((folder + "/out").c_str(), 0755), 0);
  writeFile(folder + "/run.inp", kForms + "LM 1 0 / 1000 0.5 0.001 FI out/run.his FO out/run.fin "
                                          "RF out/run.json TP HA out/run.par BY\n");
  ChildRun run = ChildRun::executable({folder, {"run.inp"}});
  ASSERT_TRUE(run.readUntil("\nIteration 1")) << run.console();
  ASSERT_EQ(::rename((folder + "/out").c_str(), (folder + "/moved").c_str()), 0);
  const int status = run.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string message = "\nCan't write output file \"out/run.his\": No such file or directory\n";
  EXPECT_TRUE(endsWith(run.console(), message)) << run.console();
  EXPECT_TRUE(endsWith(readFile(folder + "/run.inp.out"), message));
  EXPECT_EQ(folderNames(folder + "/moved"), std::vector<std::string>{});
  EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"moved", "run.inp", "run.inp.out"}));
}

// The results file cannot be replaced (append-only, `chattr +a`): the run stops before
// any other file takes its name, so nothing but the listing changes, and the listing ends
// with the report. Root only: only root may set the attribute.
TEST(FaultsTest, AResultsFileThatCannotBeReplacedLeavesEveryOtherFileAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "setting an append-only file needs root";
  const std::string folder = makeTempFolder();
  writePreviousOutputs(folder);
  writeFile(folder + "/run.json", "previous run.json\n");
  if (std::system(("chattr +a '" + folder + "/run.json' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system keeps no append-only attribute";
  }
  std::string listing;
  const ProgramRun run = runControlText(
      folder, kForms + "LM 1 0 / 2 0.5 0.001 FI run.his FO run.fin RF run.json BY\n", &listing);
  EXPECT_EQ(std::system(("chattr -a '" + folder + "/run.json'").c_str()), 0);
  EXPECT_EQ(run.status, 1);
  const std::string message = "\nCan't write output file \"run.json\": Operation not permitted\n";
  EXPECT_TRUE(endsWith(run.console, message)) << run.console;
  EXPECT_TRUE(endsWith(listing, message)) << listing;
  EXPECT_EQ(readFile(folder + "/run.his"), "previous run.his\n");
  EXPECT_EQ(readFile(folder + "/run.fin"), "previous run.fin\n");
  EXPECT_EQ(readFile(folder + "/run.json"), "previous run.json\n");
  std::vector<std::string> names = kRunFolderNames;
  names.push_back("run.json");
  EXPECT_EQ(folderNames(folder), names);
}

}  // namespace
}  // namespace varnik::testing
