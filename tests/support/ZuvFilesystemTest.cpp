/*
 * Exercises the existence check and the deletion on real files, folders, symlinks and kernel
 * files. The fixture gives each test its own temporary folder, named after process and test, so
 * that parallel runs do not collide, and removes it afterwards. Results are checked against
 * std::filesystem or the existence check itself.
 */
#include "support/ZUV_FILESYSTEM.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zuv::support {
namespace {
namespace fs = std::filesystem;

class ZuvFilesystem : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zuv_fs_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // A test may have taken write permission from the folder; without it the files inside could
    // not be removed. The error code keeps cleanup from throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::string MakeFile(const char* name) {
    fs::path p = dir_ / name;
    // The temporary stream closes at the end of this statement, so the content is written before
    // the caller gets the path.
    std::ofstream(p) << "x";
    return p.string();
  }
  fs::path dir_;
};

TEST_F(ZuvFilesystem, ExistsOnlyForFiles) {
  std::string file = MakeFile("a.txt");
  fs::create_symlink(file, dir_ / "link.txt");
  EXPECT_TRUE(ZUV_FILEEXISTS(file));
  EXPECT_TRUE(ZUV_FILEEXISTS((dir_ / "link.txt").string()));
  EXPECT_FALSE(ZUV_FILEEXISTS(dir_.string()));            // a folder
  EXPECT_FALSE(ZUV_FILEEXISTS((dir_ / "missing").string()));
  EXPECT_FALSE(ZUV_FILEEXISTS(""));
  EXPECT_FALSE(ZUV_FILEEXISTS("/dev/null"));              // a device is no file
  EXPECT_FALSE(ZUV_FILEEXISTS(file + "/below"));          // failure answers false
}

TEST_F(ZuvFilesystem, DeleteRemovesFilesAndLeavesTheRest) {
  std::string file = MakeFile("a.txt");
  EXPECT_TRUE(ZUV_DELETEFILE(file));
  EXPECT_FALSE(fs::exists(file));

  std::string readOnly = MakeFile("ro.txt");
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(ZUV_DELETEFILE(readOnly));
  EXPECT_FALSE(fs::exists(readOnly));

  // True means that no deletion was refused, not that something was deleted.
  EXPECT_TRUE(ZUV_DELETEFILE(dir_.string()));  // a folder is left alone
  EXPECT_TRUE(fs::is_directory(dir_));
  EXPECT_TRUE(ZUV_DELETEFILE((dir_ / "missing").string()));
  EXPECT_TRUE(ZUV_DELETEFILE(""));
}

TEST_F(ZuvFilesystem, RefusedDeletionAnswersFalse) {
  // The kernel refuses to unlink files of /proc, also for root.
  ASSERT_TRUE(ZUV_FILEEXISTS("/proc/self/status"));
  EXPECT_FALSE(ZUV_DELETEFILE("/proc/self/status"));
  EXPECT_TRUE(ZUV_FILEEXISTS("/proc/self/status"));

  if (::geteuid() != 0) {  // root may unlink in a read-only folder
    std::string file = MakeFile("kept.txt");
    // Unlinking needs write permission on the folder, not on the file. Execute permission stays so
    // that the file can still be looked up.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(ZUV_DELETEFILE(file));
    EXPECT_TRUE(ZUV_FILEEXISTS(file));
  }
}

}  // namespace
}  // namespace zuv::support
