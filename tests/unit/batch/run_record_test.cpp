#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "batch/recipients.h"
#include "batch/run_record.h"
#include "core/utf8_path.h"
#include "unit/batch/folder_files.h"
#include "unit/batch/read_only_folder.h"
#include "unit/batch/temp_file.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::namesIn;
using testing::readFile;
using testing::TempFile;
using testing::writeFile;

const std::string bom = "\xEF\xBB\xBF";
const std::string header = "序号,地址,数量,结果,交易ID,原因\r\n";
const std::string startTime = "2026-12-15_10-20-33";

// A recipient file in a fresh folder; both named in Chinese, as users name them.
class RecordFolder {
 public:
  RecordFolder() : temp_("") {
    dir_ = fs::path(temp_.path()).parent_path() / pathFromUtf8("名单 一");
    fs::create_directory(dir_);
    recipientFile_ = utf8FromPath(dir_ / pathFromUtf8("收款地址.txt"));
    writeFile(pathFromUtf8(recipientFile_), "");
  }
  const fs::path& dir() const { return dir_; }
  fs::path file(const std::string& name) const { return dir_ / pathFromUtf8(name); }
  RecordPlace place() const { return {.recipientFile = recipientFile_, .chainLabel = "EVM", .startTime = startTime}; }

 private:
  TempFile temp_;
  fs::path dir_;
  std::string recipientFile_;
};

const std::vector<std::string> addresses = {"0xaa01", "0xaa02", "0xaa03", "0xaa04", "0xaa05", "0xaa06"};

std::unique_ptr<RunRecord> openRecord(const RecordFolder& folder) {
  auto record = RunRecord::open(folder.place(), addresses, "0.5");
  EXPECT_TRUE(record.has_value()) << record.error().message();
  return record ? std::move(*record) : nullptr;
}

TEST(RunRecord, IsNamedAfterTheRecipientFileAndNeverOverwritesAFile) {
  struct Case {
    std::vector<std::string> taken;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, "收款地址_EVM_2026-12-15_10-20-33_结果.csv"},
      {{"收款地址_EVM_2026-12-15_10-20-33_结果.csv"}, "收款地址_EVM_2026-12-15_10-20-33_2_结果.csv"},
      {{"收款地址_EVM_2026-12-15_10-20-33_待重发.txt"}, "收款地址_EVM_2026-12-15_10-20-33_2_结果.csv"},
      {{"收款地址_EVM_2026-12-15_10-20-33_结果.csv", "收款地址_EVM_2026-12-15_10-20-33_2_待重发.txt"},
       "收款地址_EVM_2026-12-15_10-20-33_3_结果.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    RecordFolder folder;
    for (const auto& name : c.taken) writeFile(folder.file(name), "earlier " + name);
    auto record = openRecord(folder);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(readFile(folder.file(c.expected)), bom + header);
    for (const auto& name : c.taken) EXPECT_EQ(readFile(folder.file(name)), "earlier " + name);
    const RecordFiles files = record->finish();
    EXPECT_EQ(files.results, utf8FromPath(folder.file(c.expected)));
    for (const auto& name : c.taken) EXPECT_EQ(readFile(folder.file(name)), "earlier " + name);
  }
}

// What a crash leaves: each call's rows are in the file when the call returns.
TEST(RunRecord, EachRowIsInTheFileWhenTheCallReturns) {
  RecordFolder folder;
  auto record = openRecord(folder);
  ASSERT_NE(record, nullptr);
  const fs::path path = folder.file("收款地址_EVM_2026-12-15_10-20-33_结果.csv");
  std::string expected = bom + header;
  EXPECT_EQ(readFile(path), expected);

  const std::vector<std::size_t> first = {0, 2};
  ASSERT_TRUE(record->Submitting(first, "0xhash1").has_value());
  expected += "1,0xaa01,0.5,提交中,0xhash1,\r\n3,0xaa03,0.5,提交中,0xhash1,\r\n";
  EXPECT_EQ(readFile(path), expected);

  record->Settled(1, {RecipientOutcome::Failed, "", "EVM 接收地址校验和错误（EIP-55）"});
  expected += "2,0xaa02,0.5,失败,,EVM 接收地址校验和错误（EIP-55）\r\n";
  EXPECT_EQ(readFile(path), expected);

  record->Settled(2, {RecipientOutcome::Paid, "0xhash1", ""});
  expected += "3,0xaa03,0.5,成功,0xhash1,\r\n";
  EXPECT_EQ(readFile(path), expected);

  const std::vector<std::size_t> second = {3};
  ASSERT_TRUE(record->Submitting(second, "0xhash2").has_value());
  expected += "4,0xaa04,0.5,提交中,0xhash2,\r\n";
  EXPECT_EQ(readFile(path), expected);
}

// One recipient of each kind, and one whose transaction was announced and
// never settled: the table tells each; the retry file holds exactly those
// certainly unpaid, and loads as a recipient file.
TEST(RunRecord, FinishLeavesTheTableAndTheAddressesToSendAgain) {
  RecordFolder folder;
  auto record = openRecord(folder);
  ASSERT_NE(record, nullptr);
  const std::vector<std::size_t> tx1 = {0}, tx2 = {2}, tx3 = {5}, tx4 = {3};
  ASSERT_TRUE(record->Submitting(tx1, "0xhash1").has_value());
  ASSERT_TRUE(record->Submitting(tx2, "0xhash2").has_value());
  ASSERT_TRUE(record->Submitting(tx3, "0xhash3").has_value());
  ASSERT_TRUE(record->Submitting(tx4, "0xhash4").has_value());
  record->Settled(1, {RecipientOutcome::Failed, "", "接收地址格式错误"});
  record->Settled(0, {RecipientOutcome::Paid, "0xhash1", ""});
  record->Settled(2, {RecipientOutcome::Unknown, "0xhash2", "停止时尚未确认，结果未知"});
  record->Settled(3, {RecipientOutcome::Failed, "0xhash4", "发送交易失败: {\"code\":-32000,\"message\":\"nonce too low\"}"});
  // 4 never sent; 5 announced, never settled.

  const RecordFiles files = record->finish();
  const std::string table = readFile(pathFromUtf8(files.results));
  EXPECT_EQ(table, bom + header +
                       "1,0xaa01,0.5,成功,0xhash1,\r\n"
                       "2,0xaa02,0.5,失败,,接收地址格式错误\r\n"
                       "3,0xaa03,0.5,未知,0xhash2,停止时尚未确认，结果未知\r\n"
                       "4,0xaa04,0.5,失败,0xhash4,\"发送交易失败: {\"\"code\"\":-32000,\"\"message\"\":\"\"nonce too low\"\"}\"\r\n"
                       "5,0xaa05,0.5,未发送,,\r\n"
                       "6,0xaa06,0.5,未知,0xhash3,已提交，运行结束时仍无结果\r\n");

  EXPECT_EQ(files.retry, utf8FromPath(folder.file("收款地址_EVM_2026-12-15_10-20-33_待重发.txt")));
  EXPECT_EQ(readFile(pathFromUtf8(files.retry)), "0xaa02\n0xaa04\n0xaa05\n");
  auto again = loadRecipients(files.retry);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_THAT(*again, ElementsAre("0xaa02", "0xaa04", "0xaa05"));
  EXPECT_TRUE(files.errors.empty());
  EXPECT_THAT(recordLines(files), ElementsAre("发送结果已保存：" + files.results,
                                              "失败和未发送的地址已保存：" + files.retry +
                                                  "（可选作下次发送的接收地址文件）"));
  // Nothing else is left in the folder (no temporary file).
  EXPECT_EQ(namesIn(folder.dir()), (std::set<std::string>{"收款地址.txt", "收款地址_EVM_2026-12-15_10-20-33_结果.csv",
                                                         "收款地址_EVM_2026-12-15_10-20-33_待重发.txt"}));
}

TEST(RunRecord, NoRetryFileWhenNobodyIsCertainlyUnpaid) {
  RecordFolder folder;
  auto record = RunRecord::open(folder.place(), std::span(addresses).first(2), "1");
  ASSERT_TRUE(record.has_value()) << record.error().message();
  const std::vector<std::size_t> both = {0, 1};
  ASSERT_TRUE((*record)->Submitting(both, "sig").has_value());
  (*record)->Settled(0, {RecipientOutcome::Paid, "sig", ""});
  (*record)->Settled(1, {RecipientOutcome::Unknown, "sig", "等待 120 秒仍无链上结果"});
  const RecordFiles files = (*record)->finish();
  EXPECT_TRUE(files.retry.empty());
  EXPECT_THAT(recordLines(files), ElementsAre("发送结果已保存：" + files.results));
  EXPECT_EQ(namesIn(folder.dir()), (std::set<std::string>{"收款地址.txt", "收款地址_EVM_2026-12-15_10-20-33_结果.csv"}));
}

TEST(RunRecord, AFolderThatTakesNoNewFileIsRefusedBeforeAnything) {
  testing::ReadOnlyFolder readOnly("收款地址.txt", "0xaa01\n");
  if (!readOnly.closed()) GTEST_SKIP() << "cannot close a folder to writes here";
  auto checked = checkRecordFolder(readOnly.file());
  ASSERT_FALSE(checked.has_value());
  EXPECT_THAT(checked.error().message(), StartsWith("接收地址文件所在的文件夹不能写入发送结果文件: open "));
  auto record = RunRecord::open({.recipientFile = readOnly.file(), .chainLabel = "Sol", .startTime = startTime},
                                addresses, "1");
  ASSERT_FALSE(record.has_value());
  EXPECT_THAT(namesIn(readOnly.dir()), ElementsAre("收款地址.txt"));
}

TEST(RunRecord, TheFolderCheckLeavesAWritableFolderAsItWas) {
  RecordFolder folder;
  writeFile(folder.file("velkor_写入检查_1.tmp"), "the user's");
  const auto before = namesIn(folder.dir());
  auto checked = checkRecordFolder(folder.place().recipientFile);
  EXPECT_TRUE(checked.has_value()) << checked.error().message();
  EXPECT_EQ(namesIn(folder.dir()), before);
  EXPECT_EQ(readFile(folder.file("velkor_写入检查_1.tmp")), "the user's");
}

// The file stops taking bytes (a full disk) while the run goes: the failed row
// makes the next submission fail, so nothing more is sent unrecorded, and the
// table is still written in full from what the run reported.
TEST(RunRecord, AFailedWriteStopsTheNextSubmission) {
  RecordFolder folder;
  auto record = openRecord(folder);
  ASSERT_NE(record, nullptr);
  const std::vector<std::size_t> first = {0};
  ASSERT_TRUE(record->Submitting(first, "0xhash1").has_value());
  const fs::path path = folder.file("收款地址_EVM_2026-12-15_10-20-33_结果.csv");

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto savedSignal = signal(SIGXFSZ, SIG_IGN);
  rlimit full = saved;
  full.rlim_cur = fs::file_size(path);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  record->Settled(0, {RecipientOutcome::Paid, "0xhash1", ""});
  const std::vector<std::size_t> second = {1};
  auto refused = record->Submitting(second, "0xhash2");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedSignal);

  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message(), HasSubstr("write "));
  const RecordFiles files = record->finish();
  EXPECT_TRUE(files.errors.empty());
  EXPECT_THAT(readFile(path), HasSubstr("\r\n1,0xaa01,0.5,成功,0xhash1,\r\n2,0xaa02,0.5,未发送,,\r\n"));
}

}  // namespace
}  // namespace velkor
