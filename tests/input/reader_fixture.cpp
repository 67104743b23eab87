#include "input/reader_fixture.h"

#include "input/item_parameters.h"
#include "input/model_section.h"
#include "input/option_section.h"

namespace varnik::testing {

ReaderFixture::ReaderFixture(const std::string& controlText)
    : folder_(makeTempFolder()), files_(folder_), input_(controlText) {
  settings.io.controlFileName = "run.inp";
  settings.io.listingFileName = "run.inp.out";
  settings.controlFile = &input_;
  settings.io.listingFile = &listing_;
  settings.io.console = &console_;
  settings.io.files = &files_;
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
  return errorOf([this] {
    readModelSection(settings);
    allocateItemStore(settings);
    readItemParameters(settings);
    readOptionSection(settings);
  });
}

void ReaderFixture::addFile(const std::string& name, const std::string& text) const {
  writeFile(folder_ + "/" + name, text);
}

std::string echoPart(const std::string& listing) {
  const std::string marker = "THE FOLLOWINGS WERE READ FROM THE INPUT FILE: \n< ";
  std::size_t start = listing.find(marker);
  if (start == std::string::npos) return "";
  start = listing.find(">\n\n", start);
  return start == std::string::npos ? "" : listing.substr(start + 3);
}

}  // namespace varnik::testing
