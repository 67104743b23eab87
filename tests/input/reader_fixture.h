// Runs the control-file reader on a text held in memory: the listing and the console
// are captured, files named after FI open from a fresh temporary folder, and the
// records it fills stay open to inspection afterwards.
#pragma once

#include <functional>
#include <string>

#include "core/io_context.h"
#include "core/linking_problem.h"
#include "core/run_error.h"
#include "core/run_options.h"
#include "input/input_reader.h"
#include "numerics/random_stream.h"
#include "platform/platform.h"
#include "support/run_harness.h"

namespace varnik::testing {

class ReaderFixture {
public:
  explicit ReaderFixture(const std::string& controlText);

  // The console text of the error that ends step, or "" when step returns.
  std::string errorOf(const std::function<void()>& step);
  // The reader's whole read into problem, options and criteria; returns the error text
  // as errorOf does.
  std::string readControl();

  std::string listing() const { return listing_.text(); }
  std::string console() const { return console_.text(); }
  const std::string& folder() const { return folder_; }
  // Writes a file next to the control text, for FI.
  void addFile(const std::string& name, const std::string& text) const;

private:
  std::string folder_;
  DiskFileSystem files_;
  StringOutput listing_;
  StringOutput console_;

public:
  IoContext io;
  RandomSource random;
  InputReader reader;
  LinkingProblem problem;
  RunOptions options;
  CriteriaOptions criteria;
};

// The echo of the control file: the listing after the line naming the control file.
std::string echoPart(const std::string& listing);

}  // namespace varnik::testing
