#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>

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

// The names in `dir`, sub-folders ending in "/".
std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string() + (e.is_directory() ? "/" : ""));
  return out;
}

// The three files of a set, read back.
struct SetText {
  std::string priv, addr, both;
  bool operator==(const SetText&) const = default;
};
SetText readSet(const fs::path& dir) { return {readFile(dir / kPriv), readFile(dir / kAddr), readFile(dir / kBoth)}; }

// Sub-folders named by the local date and time, made unique by a number.
const std::regex kAsideName("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}(_[0-9]+)?");

TEST(WalletFiles, ContentJoinedByLineFeedWithoutFinalOneAndOwnerOnlyModes) {
  TempDir tmp;
  const fs::path base = tmp.path() / "missing" / "parent";
  auto folder = writeWalletFilesIn(base.string(), "EVM", {"K1", "K2"}, {"A1", "A2"}, {"A1 | K1", "A2 | K2"});
  ASSERT_TRUE(folder) << folder.error().message();
  const fs::path dir = base / "EVM";
  EXPECT_EQ(folder->folder, dir.string());
  EXPECT_EQ(folder->earlierSet, "");
  EXPECT_EQ(entries(dir), (std::set<std::string>{kPriv, kAddr, kBoth}));  // no temporary file left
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

TEST(WalletFiles, AnEarlierSetIsMovedIntoADatedSubFolderNeverOverwritten) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "SUI";
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0750);
  writeText(dir / kPriv, "an older and much longer batch of keys\n");  // a set of one file counts too
  ::chmod((dir / kPriv).c_str(), 0644);
  writeText(dir / "other.txt", "kept");

  auto second = writeWalletFilesIn(tmp.str(), "SUI", {"new"}, {"a"}, {"a | new"});
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(readSet(dir), (SetText{"new", "a", "a | new"}));
  EXPECT_EQ(mode(dir / kPriv), 0600u);
  EXPECT_EQ(mode(dir), 0750u);  // an existing folder is left as it is
  EXPECT_EQ(readFile(dir / "other.txt"), "kept");
  const fs::path aside = second->earlierSet;
  EXPECT_EQ(aside.parent_path(), dir);
  EXPECT_TRUE(std::regex_match(aside.filename().string(), kAsideName)) << aside;
  EXPECT_EQ(mode(aside), 0700u);
  EXPECT_EQ(entries(aside), (std::set<std::string>{kPriv}));
  EXPECT_EQ(readFile(aside / kPriv), "an older and much longer batch of keys\n");
  EXPECT_EQ(mode(aside / kPriv), 0644u);  // moved as it was

  // Runs within the same second still get a folder each.
  auto third = writeWalletFilesIn(tmp.str(), "SUI", {"k3"}, {"a3"}, {"a3 | k3"});
  auto fourth = writeWalletFilesIn(tmp.str(), "SUI", {"k4"}, {"a4"}, {"a4 | k4"});
  ASSERT_TRUE(third && fourth);
  EXPECT_EQ(readSet(third->earlierSet), (SetText{"new", "a", "a | new"}));
  EXPECT_EQ(readSet(fourth->earlierSet), (SetText{"k3", "a3", "a3 | k3"}));
  EXPECT_EQ(readSet(dir), (SetText{"k4", "a4", "a4 | k4"}));
  EXPECT_EQ(entries(dir).size(), 3u + 1u + 3u);  // the set, other.txt and three earlier sets
}

TEST(WalletFiles, RegularFileInTheWayOfTheFolder) {
  TempDir tmp;
  writeText(tmp.path() / "APTOS", "not a folder");
  auto r = writeWalletFilesIn(tmp.str(), "APTOS", {"k"}, {"a"}, {"a | k"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "mkdir " + (tmp.path() / "APTOS").string() + ": Not a directory");
  EXPECT_EQ(readFile(tmp.path() / "APTOS"), "not a folder");
}

// The third file cannot be written (a folder is in the way of its temporary
// name, which stops root as well): the earlier set stays whole in place and no
// new key reaches the disk.
TEST(WalletFiles, AThirdFileThatCannotBeWrittenLeavesTheEarlierSetWhole) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "EVM";
  ASSERT_TRUE(writeWalletFilesIn(tmp.str(), "EVM", {"k1", "k2"}, {"a1", "a2"}, {"a1 | k1", "a2 | k2"}));
  const SetText earlier = readSet(dir);
  const std::string blocker = std::string(kBoth) + ".tmp";
  fs::create_directories(dir / blocker / "inside");

  auto r = writeWalletFilesIn(tmp.str(), "EVM", {"new"}, {"b"}, {"b | new"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "open " + (dir / blocker).string() + ": Is a directory");
  EXPECT_EQ(readSet(dir), earlier);
  EXPECT_EQ(entries(dir), (std::set<std::string>{kPriv, kAddr, kBoth, blocker + "/"}));
}

// Moving the earlier set aside fails (the paths inside the dated sub-folder are
// one step too long for the system, while the chain folder's own are not): the
// run fails, the earlier set stays in place and nothing new is left.
TEST(WalletFiles, AnEarlierSetThatCannotBeMovedAsideFailsTheRunAndWritesNothing) {
  TempDir tmp;
  // "<base>/EVM" of 4070 bytes: "<base>/EVM/地址+私钥.txt.tmp" fits the
  // 4095-byte limit, "<base>/EVM/<date>_<time>/私钥.txt" does not.
  fs::path base = tmp.path();
  const std::size_t target = 4070 - 4;
  while (target - base.string().size() > 202) base /= std::string(200, 'd');
  base /= std::string(target - base.string().size() - 1, 'e');
  fs::create_directories(base);
  const fs::path dir = base / "EVM";
  ASSERT_EQ(dir.string().size(), 4070u);
  ASSERT_TRUE(writeWalletFilesIn(base.string(), "EVM", {"k1"}, {"a1"}, {"a1 | k1"}));

  auto r = writeWalletFilesIn(base.string(), "EVM", {"new"}, {"b"}, {"b | new"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("移开上一批钱包失败: rename " + (dir / kPriv).string()))
      << r.error().message().substr(0, 40);
  EXPECT_TRUE(r.error().message().ends_with(": File name too long"));
  EXPECT_EQ(readSet(dir), (SetText{"k1", "a1", "a1 | k1"}));
  EXPECT_EQ(entries(dir), (std::set<std::string>{kPriv, kAddr, kBoth}));
}

// Writes a large set on a thread, ends the process through
// holdWalletFileWritesForExit while it is being written, and exits 0 when that
// set was completed first and a write starting later never began.
[[noreturn]] void exitDuringAWrite(const TempDir& tmp) {
  const fs::path dir = tmp.path() / "SOL";
  const std::vector<std::string> lines(400000, std::string(88, 'k'));
  std::thread writer([&] { (void)writeWalletFilesIn(tmp.str(), "SOL", lines, lines, lines); });
  while (!fs::exists(dir / (std::string(kPriv) + ".tmp"))) std::this_thread::yield();
  holdWalletFileWritesForExit();
  const bool whole = entries(dir) == std::set<std::string>{kPriv, kAddr, kBoth} &&
                     fs::file_size(dir / kBoth) == lines.size() * 89 - 1;
  std::thread late([&] { (void)writeWalletFilesIn(tmp.str(), "SUI", lines, lines, lines); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const bool lateHeld = !fs::exists(tmp.path() / "SUI");
  writer.join();
  late.detach();
  std::_Exit(whole && lateHeld ? 0 : 1);
}

// Run in a child process, since the hold is never released.
TEST(WalletFilesDeathTest, AnExitDuringAWriteWaitsForTheWholeSet) {
  TempDir tmp;
  EXPECT_EXIT(exitDuringAWrite(tmp), ::testing::ExitedWithCode(0), "");
}

TEST(WalletFiles, DotBaseGivesTheBareFolderName) {
  TempDir tmp;
  const fs::path cwd = fs::current_path();
  fs::current_path(tmp.path());
  auto r = writeWalletFilesIn(".", "EVM", {"k"}, {"a"}, {"a | k"});
  fs::current_path(cwd);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->folder, "EVM");
  EXPECT_EQ(readFile(tmp.path() / "EVM" / kAddr), "a");
}

TEST(WalletFiles, ExeDirIsTheFolderOfThisProgram) {
  EXPECT_EQ(fs::path(exeDir()), fs::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace velkor
