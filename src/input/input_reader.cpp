#include "input/input_reader.h"

#include "core/run_error.h"
#include "input/item_parameters.h"
#include "input/model_section.h"
#include "input/option_section.h"

namespace varnik {

InputReader::InputReader(IoContext& io, RandomSource& random,
                         std::unique_ptr<TextInput> controlFile)
    : io_(io), random_(random), controlFile_(std::move(controlFile)) {}

void InputReader::read(LinkingProblem& problem, RunOptions& options, CriteriaOptions& criteria) {
  readModelSection(*this, problem);
  allocateItemStore(problem, options, io_.allocationLimit);
  readItemParameters(*this, problem);
  readOptionSection(*this, problem, options, criteria);
}

std::string InputReader::sourceText() const {
  if (dataFiles_.empty()) return "the control file";
  return "the " + dataFiles_.back().description;
}

void InputReader::openDataFile(const std::string& name, const std::string& kind,
                               const std::string& failText) {
  // The listing is written only after every input file is read; one that names
  // an input file would replace it.
  if (io_.files->sameFile(io_.listingFileName, name)) {
    io_.inputFileNames.push_back(name);
    failRun(kSameInputOutputText);
  }
  std::unique_ptr<TextInput> file = io_.files->openRead(name);
  if (!file) failRun(failText);
  io_.inputFileNames.push_back(name);
  dataFiles_.push_back(DataFile{std::move(file), kind + " " + name});
}

void InputReader::closeDataFile() {
  if (!dataFiles_.empty()) dataFiles_.pop_back();
}

}  // namespace varnik
