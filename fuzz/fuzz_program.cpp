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
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  varnik::MemoryFileSystem files;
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
  varnik::runProgram({"run.inp"}, platform);
  return 0;
}
