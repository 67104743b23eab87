// A write, close or rename that fails at any output file ends the run with the
// file's name and the system's reason, and no closing line. The failure is injected
// through the platform seam over the real file system, so the files left behind
// are real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/program.h"
#include "platform/memory_file_system.h"
#include "platform/platform.h"
#include "support/child_run.h"
#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

using Json = nlohmann::json;

enum class FailAt { Write, Close, Rename };

// An output file that fails as told; everything else goes to the file it wraps.
class FailingOutput : public OutputFile {
public:
  FailingOutput(std::unique_ptr<OutputFile> file, FailAt at, std::size_t capacity, int error)
      : file_(std::move(file)), at_(at), capacity_(capacity), error_(error) {}
  void write(const char* data, std::size_t size) override {
    if (failed_ == 0 && at_ == FailAt::Write && written_ + size > capacity_) failed_ = error_;
    if (failed_ != 0) return;
    written_ += size;
    file_->write(data, size);
  }
  void flush() override { file_->flush(); }
  bool sync() override { return failed_ == 0 && file_->sync(); }
  bool canPublish() override { return failed_ == 0 && file_->canPublish(); }
  bool inPlace() const override { return file_->inPlace(); }
  int error() const override { return failed_ != 0 ? failed_ : file_->error(); }
  bool close() override {
    if (!file_->close()) return false;
    if (at_ == FailAt::Close) failed_ = error_;
    return failed_ == 0;
  }
  bool publish() override {
    if (!close()) return false;
    if (at_ == FailAt::Rename) {
      failed_ = error_;
      return false;
    }
    return file_->publish();
  }

private:
  std::unique_ptr<OutputFile> file_;
  FailAt at_;
  std::size_t capacity_;
  int error_;
  std::size_t written_ = 0;
  int failed_ = 0;
};

// The disk, with the output file of one name failing.
class FailingFiles : public FileSystem {
public:
  FailingFiles(const std::string& folder, std::string name, FailAt at, std::size_t capacity, int error)
      : disk_(folder), name_(std::move(name)), at_(at), capacity_(capacity), error_(error) {}
  std::unique_ptr<TextInput> openRead(const std::string& name) override { return disk_.openRead(name); }
  std::unique_ptr<OutputFile> openWrite(const std::string& name) override {
    std::unique_ptr<OutputFile> file = disk_.openWrite(name);
    if (!file || name != name_) return file;
    return std::make_unique<FailingOutput>(std::move(file), at_, capacity_, error_);
  }
  bool sameFile(const std::string& first, const std::string& second) override {
    return disk_.sameFile(first, second);
  }

private:
  DiskFileSystem disk_;
  std::string name_;
  FailAt at_;
  std::size_t capacity_;
  int error_;
};

long long fixedClock() { return 1000000000LL; }

const std::string kControl =
    "MO DR NI 2 NE DI 1 0 0.2 1.2 0.5 0.1 OL DI 1 0.1 0.2 1.1 0.4 0.1 "
    "LM 1 0 / 3 0.5 0.001 FI run.his FO run.fin JK run.jk RF run.json BY\n";
const std::vector<std::string> kOutputs = {"run.inp.out", "run.his", "run.fin", "run.jk", "run.json"};

TEST(WriteFailuresTest, EachOutputFileFailingEndsTheRunAndKeepsThePreviousFiles) {
  struct Case {
    std::string name;
    FailAt at;
    std::size_t capacity;
    int error;
  };
  const std::vector<Case> cases = {
      {"run.inp.out", FailAt::Write, 0, ENOSPC},  // the echo
      {"run.inp.out", FailAt::Write, 2000, ENOSPC},  // after the echo
      {"run.inp.out", FailAt::Close, 0, EIO},
      {"run.inp.out", FailAt::Rename, 0, EXDEV},
      {"run.his", FailAt::Write, 0, EDQUOT},
      {"run.his", FailAt::Write, 500, ENOSPC},
      {"run.his", FailAt::Close, 0, ENOSPC},
      {"run.his", FailAt::Rename, 0, EACCES},
      {"run.fin", FailAt::Write, 0, EFBIG},
      {"run.fin", FailAt::Close, 0, EIO},
      {"run.fin", FailAt::Rename, 0, EROFS},
      {"run.jk", FailAt::Write, 0, ENOSPC},
      {"run.jk", FailAt::Close, 0, EIO},
      {"run.jk", FailAt::Rename, 0, EACCES},
      {"run.json", FailAt::Write, 0, ENOSPC},
      {"run.json", FailAt::Close, 0, EIO},
      {"run.json", FailAt::Rename, 0, EACCES},
  };
  // A completed run writes out every file first, then renames: the results file (to a
  // record of a run that did not complete), the history, final and jackknife files, the
  // results file again (to its record) and the listing last.
  const std::vector<std::string> renameOrder = {"run.his", "run.fin", "run.jk", "run.inp.out"};
  const auto renamedAt = [&](const std::string& name) {
    return std::find(renameOrder.begin(), renameOrder.end(), name) - renameOrder.begin();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(static_cast<int>(c.at)) + " " +
                 std::to_string(c.capacity));
    const std::string folder = makeTempFolder();
    writeFile(folder + "/run.inp", kControl);
    for (const std::string& name : kOutputs) writeFile(folder + "/" + name, "previous " + name);
    FailingFiles files(folder, c.name, c.at, c.capacity, c.error);
    StringOutput console;
    StringInput input("");
    Platform platform{console, input, files, &fixedClock};
    EXPECT_EQ(runProgram({"run.inp"}, platform), 1);

    const std::string message =
        "\nCan't write output file \"" + c.name + "\": " + std::strerror(c.error) + "\n";
    ASSERT_GE(console.text().size(), message.size());
    EXPECT_EQ(console.text().substr(console.text().size() - message.size()), message);
    EXPECT_EQ(console.text().find("Outputs are saved"), std::string::npos);
    // The failed file keeps its content, and so do the other files unless they were
    // renamed before the failure (the listing's own close comes with its rename, last).
    // The listing, unless it failed, ends with the report.
    const bool renaming = c.at == FailAt::Rename || (c.at == FailAt::Close && c.name == "run.inp.out");
    const std::vector<std::string> starts = {"      /****", "===[History", "===[Final Summary",
                                             "item\t", "{"};
    for (std::size_t i = 0; i < kOutputs.size(); ++i) {
      const std::string& name = kOutputs[i];
      const std::string text = readFile(folder + "/" + name);
      if (name == "run.json") {
        // The truth in every failure: the failed run's record, or, when the results file
        // itself cannot be replaced, the previous file.
        if (c.name == name) {
          EXPECT_EQ(text, "previous " + name);
        } else {
          EXPECT_EQ(Json::parse(text)["completed"], false) << text;
          EXPECT_NE(text.find("Can't write output file"), std::string::npos) << text;
        }
        continue;
      }
      const bool renamedBefore = renaming && c.name != "run.json" && renamedAt(name) < renamedAt(c.name);
      if ((name == "run.inp.out" && c.name != name) || renamedBefore) {
        EXPECT_EQ(text.rfind(starts[i], 0), 0u) << name;
      } else {
        EXPECT_EQ(text, "previous " + name) << name;
      }
      if (name == "run.inp.out" && c.name != name) {
        EXPECT_GE(text.size(), message.size());
        EXPECT_EQ(text.substr(text.size() - message.size()), message);
      }
    }
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"run.fin", "run.his", "run.inp",
                                                             "run.inp.out", "run.jk", "run.json"}));
  }
}

// The fuzzer's in-memory files fail the same way, so it reaches these paths too.
TEST(WriteFailuresTest, InMemoryFilesFailAsTold) {
  for (const std::string& name : kOutputs) {
    SCOPED_TRACE(name);
    MemoryFileSystem files;
    files.add("run.inp", kControl);
    files.failWrites(name, 100);
    StringOutput console;
    StringInput input("");
    Platform platform{console, input, files, &fixedClock};
    EXPECT_EQ(runProgram({"run.inp"}, platform), 1);
    const std::string message = "\nCan't write output file \"" + name + "\": No space left on device\n";
    ASSERT_GE(console.text().size(), message.size());
    EXPECT_EQ(console.text().substr(console.text().size() - message.size()), message);
    EXPECT_EQ(files.files().count("run.inp.out"), name == "run.inp.out" ? 0u : 1u);
    EXPECT_EQ(files.files().count("run.his") + files.files().count("run.fin") +
                  files.files().count("run.jk"),
              0u);
  }
}

}  // namespace
}  // namespace varnik::testing
