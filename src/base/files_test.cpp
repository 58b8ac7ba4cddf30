#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

#include <gtest/gtest.h>

#include "support/error_of.h"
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

using testing::errorOf;

void makeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

void makeFile(const std::string& path, mode_t mode) {
  ASSERT_EQ(::close(::open(path.c_str(), O_CREAT | O_WRONLY, mode)), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST_F(FilesTest, ReplaceFileSwapsContentAndLeavesNoTemporary) {
  std::string path = dir + "/record.json";
  replaceFile(path, "first", 0600);
  replaceFile(path, "second", 0600);
  EXPECT_EQ(readFileIfExists(path, mebibyte), "second");
  EXPECT_EQ(fileMode(path), 0600);
  EXPECT_TRUE(pathMissing(path + ".tmp"));
}

// Secrets must not reach a file others can read, nor follow a link planted
// at the destination or at the temporary name into someone else's file.
TEST_F(FilesTest, ReplaceFileWritesANewPrivateFileWhateverWasThere) {
  std::string target = temp.write("target", "precious");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"loose mode", [](const std::string& p) { makeFile(p, 0644); }},
      {"symlink",
       [&](const std::string& p) { ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0); }},
      {"stale temporary symlink",
       [&](const std::string& p) {
         ASSERT_EQ(::symlink(target.c_str(), (p + ".tmp").c_str()), 0);
       }},
      {"dangling symlink",
       [&](const std::string& p) { ASSERT_EQ(::symlink((dir + "/none").c_str(), p.c_str()), 0); }},
  };
  for (const auto& c : cases) {
    std::string path = dir + "/" + c.name;
    c.plant(path);
    replaceFile(path, "secret", 0600);
    struct stat info;
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << c.name;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << c.name;
    EXPECT_EQ(info.st_mode & 07777, 0600u) << c.name;
    EXPECT_EQ(readFileIfExists(path, mebibyte), "secret") << c.name;
    EXPECT_EQ(readFileIfExists(target, mebibyte), "precious") << c.name;
    EXPECT_TRUE(pathMissing(path + ".tmp")) << c.name;
  }
}

// A rename over a FIFO or a device would destroy it (think of /dev/null);
// neither may a write wait on a FIFO.
TEST_F(FilesTest, ReplaceFileRefusesWhatIsNotARegularFile) {
  makeFifo(dir + "/fifo");
  ASSERT_EQ(::symlink("/dev/null", (dir + "/null").c_str()), 0);
  makeDirs(dir + "/folder", 0700);
  for (const char* name : {"fifo", "null", "folder"}) {
    std::string path = dir + "/" + name;
    EXPECT_EQ(errorOf([&] { replaceFile(path, "x", 0600); }), path + " is not a regular file");
    EXPECT_TRUE(pathMissing(path + ".tmp")) << name;
  }
  EXPECT_FALSE(pathMissing("/dev/null"));
  EXPECT_EQ(errorOf([&] { replaceFile(dir + "/missing/r.json", "x", 0600); }),
            "write " + dir + "/missing/r.json.tmp: open " + dir +
                "/missing/r.json.tmp: no such file or directory");
}

TEST_F(FilesTest, ReadTakesOnlyRegularFilesUpToTheCap) {
  makeFifo(dir + "/fifo");  // with no writer: a blocking open would never return
  ASSERT_EQ(::symlink("/dev/zero", (dir + "/zero.json").c_str()), 0);
  std::string exact = temp.write("exact", std::string(1024, 'x'));
  ASSERT_EQ(::symlink(exact.c_str(), (dir + "/link").c_str()), 0);

  EXPECT_EQ(errorOf([&] { readFileIfExists(dir + "/fifo", mebibyte); }),
            dir + "/fifo is not a regular file");
  EXPECT_EQ(errorOf([&] { readFileIfExists(dir + "/zero.json", mebibyte); }),
            dir + "/zero.json is not a regular file");
  EXPECT_EQ(errorOf([&] { readFileIfExists(exact, 1023); }), exact + " is larger than 1023 bytes");
  EXPECT_EQ(readFileIfExists(dir + "/link", 1024)->size(), 1024u);
  EXPECT_EQ(readFileIfExists(exact + "/below", 1024), std::nullopt);
  // A regular file that says it is empty and then yields more, as a growing
  // file does: the cap holds for what is read, not only for what fstat said.
  EXPECT_EQ(errorOf([] { readFileIfExists("/proc/self/maps", 1024); }),
            "/proc/self/maps is larger than 1 KiB");
}

TEST_F(FilesTest, RestrictOwnDirectoryLeavesOtherUsersDirectoriesAlone) {
  makeDirs(dir + "/mine", 0755);
  EXPECT_TRUE(restrictOwnDirectory(dir + "/mine", 0700));
  EXPECT_EQ(fileMode(dir + "/mine"), 0700);

  makeDirs(dir + "/shared", 0700);
  ASSERT_EQ(::chmod((dir + "/shared").c_str(), 01777), 0);
  if (::chown((dir + "/shared").c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs root";
  ASSERT_EQ(::symlink((dir + "/shared").c_str(), (dir + "/link").c_str()), 0);
  EXPECT_FALSE(restrictOwnDirectory(dir + "/link", 0700));
  EXPECT_EQ(fileMode(dir + "/shared"), 01777);
}

TEST_F(FilesTest, MakeDirsCreatesParentsAndRefusesFiles) {
  std::string nested = dir + "/a/b/c";
  makeDirs(nested, 0700);
  EXPECT_TRUE(isDirectory(nested));
  EXPECT_EQ(fileMode(dir + "/a"), 0700);
  makeDirs(nested, 0700);  // already there

  replaceFile(dir + "/plain", "x", 0600);
  try {
    makeDirs(dir + "/plain", 0700);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "mkdir " + dir + "/plain: not a directory");
  }
}

TEST_F(FilesTest, ReadsListsAndRemoves) {
  replaceFile(dir + "/b.json", "", 0600);
  replaceFile(dir + "/a.json", "", 0600);
  makeDirs(dir + "/c.json", 0700);
  auto entries = readDirectory(dir);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.json");
  EXPECT_EQ(entries[1].name, "b.json");
  EXPECT_EQ(entries[2].name, "c.json");
  EXPECT_FALSE(entries[0].isDirectory);
  EXPECT_TRUE(entries[2].isDirectory);

  EXPECT_EQ(readFileIfExists(dir + "/none", mebibyte), std::nullopt);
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
