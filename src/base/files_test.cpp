#include "base/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vorn {
namespace {

using testing::fileMode;

class FilesTest : public ::testing::Test {
 protected:
  testing::TempDir temp;
  std::string dir = temp.path();
};

TEST(CleanPath, MatchesGoFilepathClean) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},
      {"abc", "abc"},
      {"abc/def/", "abc/def"},
      {"a//b", "a/b"},
      {"/", "/"},
      {"//", "/"},
      {"/abc/", "/abc"},
      {"./abc", "abc"},
      {"abc/./def", "abc/def"},
      {"abc/..", "."},
      {"abc/def/../ghi", "abc/ghi"},
      {"..", ".."},
      {"../../abc", "../../abc"},
      {"/../abc", "/abc"},
      {"abc/../../x", "../x"},
      {"/abc/def/../../..", "/"},
      {"a/../b/./../c/", "c"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.want) << c.in;
  EXPECT_EQ(joinPath("/home/op//", ".vorn"), "/home/op/.vorn");
  EXPECT_EQ(joinPath("", "x.json"), "x.json");
  EXPECT_EQ(joinPath("out/../o", "sheet.txt"), "o/sheet.txt");
}

TEST_F(FilesTest, ReplaceFileSwapsContentAndLeavesNoTemporary) {
  std::string path = dir + "/record.json";
  replaceFile(path, "first", 0600);
  replaceFile(path, "second", 0600);
  EXPECT_EQ(readFileIfExists(path), "second");
  EXPECT_EQ(fileMode(path), 0600);
  EXPECT_TRUE(pathMissing(path + ".tmp"));
}

TEST_F(FilesTest, ReplaceFileNamesTheStepThatFailed) {
  ASSERT_EQ(::mkdir((dir + "/taken.json").c_str(), 0700), 0);
  try {
    replaceFile(dir + "/taken.json", "x", 0600);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "rename into " + dir + "/taken.json: rename " + dir +
                               "/taken.json.tmp " + dir + "/taken.json: is a directory");
  }
  try {
    replaceFile(dir + "/missing/r.json", "x", 0600);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "write " + dir + "/missing/r.json.tmp: open " + dir +
                               "/missing/r.json.tmp: no such file or directory");
  }
}

TEST_F(FilesTest, MakeDirsCreatesParentsAndRefusesFiles) {
  std::string nested = dir + "/a/b/c";
  makeDirs(nested, 0700);
  EXPECT_TRUE(isDirectory(nested));
  EXPECT_EQ(fileMode(dir + "/a"), 0700);
  makeDirs(nested, 0700);  // already there

  writeFile(dir + "/plain", "x", 0600);
  try {
    makeDirs(dir + "/plain", 0700);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "mkdir " + dir + "/plain: not a directory");
  }
}

TEST_F(FilesTest, WriteFileTruncatesAndKeepsAnExistingMode) {
  std::string path = dir + "/sheet.txt";
  writeFile(path, "a longer first text", 0600);
  EXPECT_EQ(fileMode(path), 0600);
  writeFile(path, "short", 0644);
  EXPECT_EQ(readFileIfExists(path), "short");
  EXPECT_EQ(fileMode(path), 0600);
}

TEST_F(FilesTest, ReadsListsAndRemoves) {
  writeFile(dir + "/b.json", "", 0600);
  writeFile(dir + "/a.json", "", 0600);
  makeDirs(dir + "/c.json", 0700);
  auto entries = readDirectory(dir);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.json");
  EXPECT_EQ(entries[1].name, "b.json");
  EXPECT_EQ(entries[2].name, "c.json");
  EXPECT_FALSE(entries[0].isDirectory);
  EXPECT_TRUE(entries[2].isDirectory);

  EXPECT_EQ(readFileIfExists(dir + "/none"), std::nullopt);
  EXPECT_TRUE(removeFileIfExists(dir + "/a.json"));
  EXPECT_FALSE(removeFileIfExists(dir + "/a.json"));
  EXPECT_TRUE(pathMissing(dir + "/a.json"));
  EXPECT_FALSE(pathMissing(dir + "/b.json"));
}

TEST(HomeDir, ComesFromHome) {
  {
    testing::ScopedHome home("/home/op");
    EXPECT_EQ(homeDir(), "/home/op");
  }
  testing::ScopedHome unset("");
  EXPECT_THROW(homeDir(), Error);
}

}  // namespace
}  // namespace vorn
