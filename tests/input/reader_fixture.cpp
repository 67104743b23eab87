/*
 * Connects an input reader to captured outputs and a temporary folder, and turns a RunError into
 * its console text so that tests can compare strings.
 */
#include "input/reader_fixture.h"

#include <memory>

namespace varnik::testing {

// Members initialize in declaration order, so folder_ exists before files_ uses it, and io and
// random before reader.
ReaderFixture::ReaderFixture(const std::string& controlText)
    : folder_(makeTempFolder()),
      files_(folder_),
      reader(io, random, std::make_unique<StringInput>(controlText)) {
  io.controlFileName = "run.inp";
  io.listingFileName = "run.inp.out";
  io.listingFile = &listing_;
  io.console = &console_;
  io.files = &files_;
}

std::string ReaderFixture::errorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const RunError& error) {
    return error.consoleText;
  }
  return "";
}

std::string ReaderFixture::readControl() {
  return errorOf([this] { reader.read(problem, options, criteria); });
}

void ReaderFixture::addFile(const std::string& name, const std::string& text) const {
  writeFile(folder_ + "/" + name, text);
}

std::string echoPart(const std::string& listing) {
  const std::string marker = "THE FOLLOWINGS WERE READ FROM THE INPUT FILE: \n< ";
  std::size_t start = listing.find(marker);
  if (start == std::string::npos) return "";
  // The first ">" followed by a blank line ends the file name; adding 3 skips those characters.
  start = listing.find(">\n\n", start);
  return start == std::string::npos ? "" : listing.substr(start + 3);
}

}  // namespace varnik::testing
