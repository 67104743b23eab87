// Coverage-guided fuzz target: the whole program in-process on a control file
// and the files it names, all held in memory.
//
// Input layout: the control file's text, then any number of further files,
// each introduced by a byte 0x01 followed by its name, a line end and its text.
// The control file is named "run.inp", so the seed corpus can name item and
// grid files freely.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "driver/program.h"
#include "memory_file_system.h"

namespace {

long long fixedClock() { return 1000000000LL; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  varnik::MemoryFileSystem files;
  std::size_t start = text.find('\x01');
  files.add("run.inp", text.substr(0, start));
  while (start != std::string::npos) {
    std::size_t next = text.find('\x01', start + 1);
    std::string chunk = text.substr(start + 1, next == std::string::npos ? std::string::npos
                                                                         : next - start - 1);
    std::size_t lineEnd = chunk.find('\n');
    if (lineEnd != std::string::npos && lineEnd > 0) {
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
