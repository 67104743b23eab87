// Coverage-guided fuzz target: the whole program in-process on a control file
// and the files it names, all held in memory.
//
// Input layout: the control file's text, then any number of further files,
// each introduced by a byte 0x01 followed by its name, a line end and its text.
// The control file is named "run.inp", so the seed corpus can name item and
// grid files freely. A name that starts with '!' introduces no file but a write
// failure: the output file of the rest of the name fails (as on a full disk) once
// more bytes than the number in the text would be written to it, e.g.
// "\x01!run.inp.out\n1500" or "\x01!run.his\n0", so the write paths are fuzzed too.
//
// Bounded work: the program's work is bounded by its own limits (at most 1000
// search restarts, grids of at most 1000 points, iteration limits), but a search
// of 1000 restarts with a large iteration limit takes seconds natively and far
// longer under the sanitizers, which the fuzzer would report as slow or timed
// out although nothing hangs. The harness therefore lowers, in the control text,
// the count word of LM (after its "/") to at most 20 and the limit after IT to at
// most 100 before the run; everything else is passed on unchanged.
//
// After every run the harness checks that the run's outcome tells one story, and aborts
// (a finding) when it does not: the status is 0 or 1; it is 0 exactly when the console
// ends with the closing line; the listing of a completed run ends with the termination-code
// guide, that of a stopped run with the console's last line, the error report; a results
// file says "completed": true only for a completed run; and a stopped run leaves no output
// file changed but the listing and results files saying "completed": false (in-memory
// files fail only while written, so every failure comes before anything is published).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "driver/program.h"
#include "platform/memory_file_system.h"

namespace {

long long fixedClock() { return 1000000000LL; }

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string keywordOf(const std::string& word) {
  std::string key = word.substr(0, 2);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// Lowers the LM search count and the IT limit as described above.
std::string boundWork(const std::string& text) {
  struct Word {
    std::size_t start, length;
  };
  std::vector<Word> words;
  for (std::size_t i = 0; i < text.size();) {
    if (isBlank(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !isBlank(text[end])) ++end;
    words.push_back({i, end - i});
    i = end;
  }
  auto wordAt = [&](std::size_t k) { return text.substr(words[k].start, words[k].length); };
  std::vector<std::string> replaced(words.size());
  auto cap = [&](std::size_t k, long most) {
    if (k < words.size() && std::strtol(wordAt(k).c_str(), nullptr, 10) > most) {
      replaced[k] = std::to_string(most);
    }
  };
  for (std::size_t k = 0; k < words.size(); ++k) {
    std::string key = keywordOf(wordAt(k));
    if (key == "IT") cap(k + 1, 100);
    if (key == "LM") {
      std::size_t slash = k + 1;
      while (slash < words.size() && wordAt(slash).substr(0, 3).find('/') == std::string::npos) {
        ++slash;
      }
      cap(slash + 1, 20);
    }
  }
  std::string out;
  std::size_t copied = 0;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (replaced[k].empty()) continue;
    out += text.substr(copied, words[k].start - copied) + replaced[k];
    copied = words[k].start + words[k].length;
  }
  return out + text.substr(copied);
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The last line of a text that ends with a line end, with that line end.
std::string lastLine(const std::string& text) {
  if (text.empty() || text.back() != '\n') return "";
  const std::size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

bool isResultsRecord(const std::string& text, const char* completed) {
  return text.rfind("{\n", 0) == 0 &&
         text.find(std::string("\n  \"completed\": ") + completed + ",") != std::string::npos;
}

constexpr const char* kListing = "run.inp.out";
constexpr const char* kClosingLine = "\nOutputs are saved into a file \"run.inp.out\"\n";
constexpr const char* kGuideEnd = "\nTermcode 5: Too many large steps, function may be unbounded.";

void require(bool holds) {
  if (!holds) std::abort();
}

// The outcome checks described at the top; before holds the files as the run found them.
// A listing that was there before (an input of that name) or made to fail may be left
// as it was; every other run publishes one.
void checkOutcome(int status, const std::string& console,
                  const std::map<std::string, std::string>& before,
                  const std::map<std::string, std::string>& after, bool listingMayStay) {
  require(status == 0 || status == 1);
  require((status == 0) == endsWith(console, kClosingLine));
  std::map<std::string, std::string> changed;
  for (const auto& file : after) {
    const auto found = before.find(file.first);
    if (found == before.end() || found->second != file.second) changed.insert(file);
  }
  const auto listing = changed.find(kListing);
  if (status == 0) {
    require(listing != changed.end() && endsWith(listing->second, kGuideEnd));
  } else if (listing != changed.end()) {
    const std::string report = lastLine(console);
    require(!report.empty() && endsWith(listing->second, report));
  } else {
    require(listingMayStay);
  }
  for (const auto& file : changed) {
    if (isResultsRecord(file.second, "true")) require(status == 0);
    if (status == 1) require(file.first == kListing || isResultsRecord(file.second, "false"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  varnik::MemoryFileSystem files;
  bool listingFails = false;
  std::size_t start = text.find('\x01');
  files.add("run.inp", boundWork(text.substr(0, start)));
  while (start != std::string::npos) {
    std::size_t next = text.find('\x01', start + 1);
    std::string chunk = text.substr(start + 1, next == std::string::npos ? std::string::npos
                                                                         : next - start - 1);
    std::size_t lineEnd = chunk.find('\n');
    if (lineEnd != std::string::npos && lineEnd > 1 && chunk[0] == '!') {
      const std::string capacity = chunk.substr(lineEnd + 1);
      files.failWrites(chunk.substr(1, lineEnd - 1), std::strtoul(capacity.c_str(), nullptr, 10));
      const std::string failing = chunk.substr(1, lineEnd - 1);
      listingFails = listingFails || std::filesystem::path(failing).lexically_normal() == kListing;
    } else if (lineEnd != std::string::npos && lineEnd > 0) {
      files.add(chunk.substr(0, lineEnd), chunk.substr(lineEnd + 1));
    }
    start = next;
  }

  varnik::StringOutput console;
  varnik::StringInput consoleInput("");
  varnik::Platform platform{console, consoleInput, files, &fixedClock};
  // Far below the fuzzer's memory ceiling: a huge count must meet the memory message.
  platform.allocationLimit = std::size_t(64) << 20;
  const std::map<std::string, std::string> before = files.files();
  const int status = varnik::runProgram({"run.inp"}, platform);
  checkOutcome(status, console.text(), before, files.files(),
               listingFails || before.count(kListing) != 0);
  return 0;
}
