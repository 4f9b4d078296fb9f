// The record a run keeps beside its recipient file, through the runner and the engine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_runner.h"
#include "unit/batch/folder_files.h"
#include "unit/batch/read_only_folder.h"
#include "unit/batch/scripted_chain.h"
#include "unit/batch/temp_file.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::readFile;
using testing::ScriptedChain;

const std::string head = "\xEF\xBB\xBF序号,地址,数量,结果,交易ID,原因\r\n";
const std::vector<std::string> addresses = {"addr-001", "addr-002", "bad-003", "addr-004", "addr-005", "addr-006"};

// One transaction at a time, looked at without delay; "bad…" addresses refused.
void oneAtATime(ScriptedChain& chain) {
  chain.shape.pollInterval = 1ms;
  chain.shape.resendInterval = 1ms;
  chain.refuses = [](const std::string& a) { return a.starts_with("bad"); };
}

BatchSendRequest requestFor(const std::string& file) {
  BatchSendRequest req;
  req.Chain = ChainSol;
  req.AddressFile = file;
  req.Amount = " 0.25 ";
  return req;
}

// Every transaction's rows are on the disk before its bytes leave; the table
// and the retry file tell each recipient's outcome, whether the run completes
// or is stopped.
TEST(RunRecordOfARun, EveryTransactionIsRecordedBeforeItLeavesAndTheTableTellsEachRecipient) {
  struct Case {
    std::string name;
    std::string stopAtSubmitOf;  // empty: no Stop
    std::string rows;
    std::string retry;
  };
  const std::vector<Case> cases = {
      {"completed", "",
       "1,addr-001,0.25,成功,tx-1,\r\n"
       "2,addr-002,0.25,成功,tx-2,\r\n"
       "3,bad-003,0.25,失败,,接收地址格式错误: bad-003\r\n"
       "4,addr-004,0.25,成功,tx-3,\r\n"
       "5,addr-005,0.25,失败,tx-4,\"execution reverted, status 0\"\r\n"
       "6,addr-006,0.25,成功,tx-5,\r\n",
       "bad-003\naddr-005\n"},
      {"stopped while the second transaction goes out", "tx-2",
       "1,addr-001,0.25,成功,tx-1,\r\n"
       "2,addr-002,0.25,成功,tx-2,\r\n"
       "3,bad-003,0.25,失败,,接收地址格式错误: bad-003\r\n"
       "4,addr-004,0.25,未发送,,\r\n"
       "5,addr-005,0.25,未发送,,\r\n"
       "6,addr-006,0.25,未发送,,\r\n",
       "bad-003\naddr-004\naddr-005\naddr-006\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFile file(testing::oneAddressPerLine(addresses));
    const fs::path dir = fs::path(file.path()).parent_path();
    auto [stop, pressStop] = Context::withCancel(Context::background());
    ScriptedChain chain;
    oneAtATime(chain);
    std::mutex mutex;
    std::vector<std::string> recordedBeforeSubmit;
    chain.onSubmit = [&](const std::string& id, int) {
      const std::string journal = readFile(testing::onlyFileEndingWith(dir, "_结果.csv"));
      if (id == c.stopAtSubmitOf) pressStop();
      std::lock_guard lock(mutex);
      if (journal.find(",0.25,提交中," + id + ",\r\n") != std::string::npos) recordedBeforeSubmit.push_back(id);
      return SubmitOutcome{};
    };
    chain.onStatus = [](const std::string& id, int) {
      if (id == "tx-4") return TxEvidence{TxState::Failed, Error("execution reverted, status 0")};
      return TxEvidence{TxState::Paid};
    };

    RecordFiles files;
    auto result = RunBatchSend(SendTokens{stop, Context::background()}, requestFor(file.path()),
                               [](const std::string&) {}, testing::lend(chain), &files);
    EXPECT_EQ(result.has_value(), c.stopAtSubmitOf.empty());

    std::set<std::string> submitted;
    for (const auto& [id, n] : chain.submissions) submitted.insert(id);
    EXPECT_EQ(std::set<std::string>(recordedBeforeSubmit.begin(), recordedBeforeSubmit.end()), submitted);
    EXPECT_TRUE(files.errors.empty());
    EXPECT_EQ(fs::path(files.results).parent_path(), dir);
    EXPECT_EQ(readFile(files.results), head + c.rows);
    EXPECT_EQ(readFile(files.retry), c.retry);
  }
}

TEST(RunRecordOfARun, AFolderThatTakesNoRecordSendsNothing) {
  testing::ReadOnlyFolder folder("收款地址.txt", testing::oneAddressPerLine(addresses));
  if (!folder.closed()) GTEST_SKIP() << "cannot close a folder to writes here";
  ScriptedChain chain;
  oneAtATime(chain);
  std::vector<std::string> lines;
  RecordFiles files;
  auto result = RunBatchSend(SendTokens{Context::background(), Context::background()}, requestFor(folder.file()),
                             [&](const std::string& l) { lines.push_back(l); }, testing::lend(chain), &files);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error().message(), StartsWith("无法创建发送结果文件，未发送任何交易: open "));
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_EQ(chain.starts, 0);
  EXPECT_THAT(chain.signedGroups, IsEmpty());
  EXPECT_TRUE(files.results.empty());
}

}  // namespace
}  // namespace velkor
