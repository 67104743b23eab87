// Output files on disk: the name keeps the previous file until the new one is
// published, links are kept and their targets replaced, and nothing but a regular
// file is ever renamed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/child_run.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

struct stat statusOf(const std::string& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status;
}

TEST(DiskFileSystemTest, TheNameKeepsThePreviousFileUntilPublished) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/out.txt", "previous");
  ASSERT_EQ(::chmod((folder + "/out.txt").c_str(), 0640), 0);
  DiskFileSystem files(folder);
  {
    std::unique_ptr<OutputFile> file = files.openWrite("out.txt");
    ASSERT_TRUE(file);
    file->put("new text");
    EXPECT_TRUE(file->close());
    EXPECT_EQ(readFile(folder + "/out.txt"), "previous");
  }
  // Not published: the temporary file is gone with it.
  EXPECT_EQ(folderNames(folder), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(readFile(folder + "/out.txt"), "previous");

  std::unique_ptr<OutputFile> file = files.openWrite("out.txt");
  file->put("new text");
  EXPECT_TRUE(file->publish());
  EXPECT_EQ(readFile(folder + "/out.txt"), "new text");
  EXPECT_EQ(statusOf(folder + "/out.txt").st_mode & 07777, 0640u);
  EXPECT_EQ(folderNames(folder), std::vector<std::string>{"out.txt"});
}

TEST(DiskFileSystemTest, ALinkStaysAndItsTargetIsReplaced) {
  const std::string folder = makeTempFolder();
  ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
  writeFile(folder + "/sub/target.txt", "previous");
  ASSERT_EQ(::symlink("sub/target.txt", (folder + "/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("sub/new.txt", (folder + "/dangling.txt").c_str()), 0);
  DiskFileSystem files(folder);
  for (const std::string& name : {std::string("link.txt"), std::string("dangling.txt")}) {
    std::unique_ptr<OutputFile> file = files.openWrite(name);
    ASSERT_TRUE(file) << name;
    file->put("through " + name);
    EXPECT_TRUE(file->publish()) << name;
    EXPECT_TRUE(S_ISLNK(statusOf(folder + "/" + name).st_mode)) << name;
    EXPECT_EQ(readFile(folder + "/" + name), "through " + name);
  }
  EXPECT_EQ(readFile(folder + "/sub/target.txt"), "through link.txt");
  EXPECT_EQ(readFile(folder + "/sub/new.txt"), "through dangling.txt");
  EXPECT_EQ(folderNames(folder + "/sub"), (std::vector<std::string>{"new.txt", "target.txt"}));
}

// A FIFO that takes the name while the file is written keeps it: the new file is
// not renamed over anything but a regular file.
TEST(DiskFileSystemTest, NothingButARegularFileIsRenamedOver) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/out.txt", "previous");
  DiskFileSystem files(folder);
  std::unique_ptr<OutputFile> file = files.openWrite("out.txt");
  file->put("new text");
  ASSERT_EQ(::unlink((folder + "/out.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder + "/out.txt").c_str(), 0644), 0);
  EXPECT_FALSE(file->publish());
  EXPECT_EQ(file->error(), EEXIST);
  EXPECT_TRUE(S_ISFIFO(statusOf(folder + "/out.txt").st_mode));
  file.reset();
  EXPECT_EQ(folderNames(folder), std::vector<std::string>{"out.txt"});

  // A folder is no output file at all.
  EXPECT_FALSE(files.openWrite("."));
}

}  // namespace
}  // namespace varnik::testing
