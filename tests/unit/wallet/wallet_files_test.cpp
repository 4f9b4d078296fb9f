#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "temp_dir.h"
#include "wallet/wallet_files.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeText;

const char* const kPriv = "私钥.txt";
const char* const kAddr = "地址.txt";
const char* const kBoth = "地址+私钥.txt";

unsigned mode(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(WalletFiles, ContentJoinedByLineFeedWithoutFinalOneAndOwnerOnlyModes) {
  TempDir tmp;
  const fs::path base = tmp.path() / "missing" / "parent";
  auto folder = writeWalletFilesIn(base.string(), "EVM", {"K1", "K2"}, {"A1", "A2"}, {"A1 | K1", "A2 | K2"});
  ASSERT_TRUE(folder) << folder.error().message();
  const fs::path dir = base / "EVM";
  EXPECT_EQ(*folder, dir.string());
  EXPECT_EQ(readFile(dir / kPriv), "K1\nK2");
  EXPECT_EQ(readFile(dir / kAddr), "A1\nA2");
  EXPECT_EQ(readFile(dir / kBoth), "A1 | K1\nA2 | K2");
  for (const auto& d : {tmp.path() / "missing", base, dir}) EXPECT_EQ(mode(d), 0700u) << d;
  for (const char* f : {kPriv, kAddr, kBoth}) EXPECT_EQ(mode(dir / f), 0600u) << f;
}

TEST(WalletFiles, OneLineAndEmptyLists) {
  TempDir tmp;
  ASSERT_TRUE(writeWalletFilesIn(tmp.str(), "SOL", {"k"}, {"a"}, {"a | k"}));
  EXPECT_EQ(readFile(tmp.path() / "SOL" / kBoth), "a | k");
  ASSERT_TRUE(writeWalletFilesIn(tmp.str(), "SOL", {}, {}, {}));
  EXPECT_EQ(readFile(tmp.path() / "SOL" / kPriv), "");
}

TEST(WalletFiles, ExistingFolderReusedAndFilesReplacedWhole) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "SUI";
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0750);
  writeText(dir / kPriv, "an older and much longer batch of keys\n");
  ::chmod((dir / kPriv).c_str(), 0644);
  writeText(dir / "other.txt", "kept");
  ASSERT_TRUE(writeWalletFilesIn(tmp.str(), "SUI", {"new"}, {"a"}, {"a | new"}));
  EXPECT_EQ(readFile(dir / kPriv), "new");
  EXPECT_EQ(mode(dir / kPriv), 0600u);
  EXPECT_EQ(mode(dir), 0750u);  // an existing folder is left as it is
  EXPECT_EQ(readFile(dir / "other.txt"), "kept");
}

TEST(WalletFiles, RegularFileInTheWayOfTheFolder) {
  TempDir tmp;
  writeText(tmp.path() / "APTOS", "not a folder");
  auto r = writeWalletFilesIn(tmp.str(), "APTOS", {"k"}, {"a"}, {"a | k"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "mkdir " + (tmp.path() / "APTOS").string() + ": Not a directory");
  EXPECT_EQ(readFile(tmp.path() / "APTOS"), "not a folder");
}

TEST(WalletFiles, StopsAtTheFirstFileThatFails) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "EVM";
  fs::create_directories(dir / kAddr);  // a folder where the second file goes
  writeText(dir / kBoth, "previous run");
  auto r = writeWalletFilesIn(tmp.str(), "EVM", {"k"}, {"a"}, {"a | k"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "open " + (dir / kAddr).string() + ": Is a directory");
  EXPECT_EQ(readFile(dir / kPriv), "k");              // written before the failure
  EXPECT_EQ(readFile(dir / kBoth), "previous run");   // not touched after it
}

TEST(WalletFiles, DotBaseGivesTheBareFolderName) {
  TempDir tmp;
  const fs::path cwd = fs::current_path();
  fs::current_path(tmp.path());
  auto r = writeWalletFilesIn(".", "EVM", {"k"}, {"a"}, {"a | k"});
  fs::current_path(cwd);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "EVM");
  EXPECT_EQ(readFile(tmp.path() / "EVM" / kAddr), "a");
}

TEST(WalletFiles, ExeDirIsTheFolderOfThisProgram) {
  EXPECT_EQ(fs::path(exeDir()), fs::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace velkor
