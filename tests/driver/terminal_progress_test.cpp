// On a terminal the search and the jackknife show one progress line each, written over
// itself; piped, the console keeps a line per start. The terminal is a pseudo-terminal
// that the real executable writes to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/run_harness.h"

namespace varnik::testing {
namespace {

// Six DR items; the Old Form is roughly the New Form at A = 1.1, B = -0.2.
const std::string kSearchAndJackknife =
    "MO DR NI 6\nNE DI\n"
    "1.2 -1.0 0.15\n0.8 -0.4 0.20\n1.5 0.0 0.10\n1.0 0.5 0.20\n0.9 1.1 0.15\n1.3 1.6 0.10\n"
    "OL DI\n"
    "1.10 -1.30 0.15\n0.72 -0.66 0.20\n1.37 -0.18 0.10\n0.90 0.95 0.20\n0.83 1.03 0.15\n"
    "1.17 1.57 0.10\n"
    "LM 1 0 / 5 0.5 0.001 NO JK BY";

// The console of the executable run on folder/run.inp with a pseudo-terminal as its
// standard input, output and error.
std::string terminalConsole(const std::string& folder) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no terminal";
  const std::string slaveName = ::ptsname(master);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int slave = ::open(slaveName.c_str(), O_RDWR);
    if (slave < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(master);
    ::unsetenv("VARNIK_THREADS");
    std::string program = VARNIK_EXECUTABLE;
    std::string control = "run.inp";
    char* argv[] = {&program[0], &control[0], nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  std::string console;
  char buffer[4096];
  // Reading ends with an error (EIO) once the child has closed the terminal.
  for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) {
    console.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) console += "\n[run failed]";
  return console;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(TerminalProgress, ATerminalGetsOneLineInPlaceAndAPipeTheLinesOfToday) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/run.inp", kSearchAndJackknife);
  const std::string terminal = terminalConsole(folder);
  EXPECT_TRUE(contains(terminal, "\rSearch: 0 / 5 starts")) << terminal;
  EXPECT_TRUE(contains(terminal, "\rSearch: 5 / 5 starts")) << terminal;
  // Six replicates, each by Haebara and by Stocking-Lord.
  EXPECT_TRUE(contains(terminal, "\rJackknife: 12 / 12 minimizations")) << terminal;
  EXPECT_FALSE(contains(terminal, "Iteration")) << terminal;
  EXPECT_FALSE(contains(terminal, "[run failed]")) << terminal;

  const std::string piped = runControlText(makeTempFolder(), kSearchAndJackknife).console;
  for (const char* line : {"\nIteration 1", "\nIteration 5"}) {
    EXPECT_TRUE(contains(piped, line)) << piped;
  }
  EXPECT_FALSE(contains(piped, "\r")) << piped;
  EXPECT_FALSE(contains(piped, "Search:")) << piped;
  EXPECT_FALSE(contains(piped, "Jackknife:")) << piped;
}

}  // namespace
}  // namespace varnik::testing
