// The record a run keeps, against anvil: what the CSV file says of each
// recipient is what the node did, the retry file pays exactly the rest, and a
// killed run leaves the id of every transaction that reached the node.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/batch_runner.h"
#include "batch/sender_factory.h"
#include "integration/batch/anvil_node.h"
#include "support/fault_peer.h"
#include "unit/batch/folder_files.h"
#include "unit/batch/temp_file.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::ether;
using testing::evmRecipients;
using testing::oneAddressPerLine;
using testing::TempFile;

// One row of a record file: the columns of its header, in order.
struct Row {
  std::string position, address, amount, outcome, id, reason;
};

// The rows of a record file (RFC 4180), without the byte-order mark, the
// header, and a last line still being written.
std::vector<Row> readRows(const fs::path& path) {
  std::string text = testing::readFile(path);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      fields.emplace_back();
    } else if (!quoted && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.push_back(std::exchange(fields, std::vector<std::string>(1)));
      ++i;
    } else {
      fields.back() += c;
    }
  }
  std::vector<Row> rows;
  for (std::size_t l = 1; l < lines.size(); ++l) {
    auto& f = lines[l];
    EXPECT_EQ(f.size(), 6u) << "line " << l;
    f.resize(6);
    rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
  }
  return rows;
}

// Polls `done` until it holds or a minute has passed.
bool waitFor(const std::function<bool()>& done) {
  for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

class EvmRecord : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    anvil = new testing::AnvilNode();
    proxy = new testing::FaultPeer();
    proxy->forward(anvil->url());
  }
  static void TearDownTestSuite() {
    delete proxy;
    delete anvil;
  }

  // A funded key of its own for each test.
  static std::string fundedKey(char digit, std::string& address) {
    const std::string key = "0x" + std::string(64, digit);
    auto probe = CreateTransferSender(request(key, anvil->url(), "", "1"));
    EXPECT_TRUE(probe.has_value()) << probe.error().message();
    address = probe ? (*probe)->SenderAddress() : "";
    anvil->setBalance(address, ether * 10);
    return key;
  }

  static BatchSendRequest request(const std::string& key, const std::string& url, const std::string& file,
                                  const std::string& amount) {
    BatchSendRequest req;
    req.Chain = ChainEVM;
    req.RPCURL = url;
    req.PrivateKey = key;
    req.AddressFile = file;
    req.Amount = amount;
    return req;
  }

  // The proxy passes everything on, except what `match` names (fault_peer.mjs, forward mode).
  static void proxyMatching(const json& match) { proxy->forward(anvil->url(), {.match = match}); }

  // The node's receipt status of `id` ("0x1" paid), or "" when it has none.
  static std::string receiptStatus(const std::string& id) {
    const json receipt = anvil->call("eth_getTransactionReceipt", {id});
    return receipt.is_object() ? receipt.value("status", "") : "";
  }

  static inline testing::AnvilNode* anvil = nullptr;
  static inline testing::FaultPeer* proxy = nullptr;
};

// Recipient 2 is an invalid address, the node refuses the transfer to 4, and
// the answer to 6's submission and every look at it are lost. Once 4 is
// settled and 6 sent, Stop; once everything else sent has settled, a second
// Stop ends the wait for 6. Stop waits for 4 so that the record holds its
// refusal and the filler of its nonce (a transfer of nothing to the sender)
// that lets the later transfers execute.
TEST_F(EvmRecord, TheRecordTellsWhatTheNodeDidAndTheRetryFilePaysExactlyTheRest) {
  std::string from;
  const std::string key = fundedKey('8', from);
  const auto valid = evmRecipients(20, 100);
  const std::string invalid = "0xABcdEF0000000000000000000000000000000e02";  // EIP-55 case flipped
  std::vector<std::string> list = {valid[0], invalid};
  list.insert(list.end(), valid.begin() + 1, valid.end());
  const std::string& refused = list[3];
  const std::string& lost = list[5];
  TempFile file(oneAddressPerLine(list));
  const fs::path dir = fs::path(file.path()).parent_path();
  const std::string amount = "0.001";

  const json refusal = {{"mode", "rpc"},
                        {"replies",
                         {{"eth_sendRawTransaction",
                           {{"__error", {{"code", -32000}, {"message", "tx fee (1.00 ether) exceeds the configured cap (0.50 ether)"}}}}}}}};
  json match = json::array({{{"contains", refused.substr(2)}, {"pass", false}, {"fault", refusal}},
                            {{"contains", lost.substr(2)}, {"pass", true}, {"fault", {{"mode", "drop"}}}}});
  proxyMatching(match);

  auto [abandon, secondStop] = Context::withCancel(Context::background());
  auto [stop, firstStop] = Context::withCancel(abandon);
  RecordFiles files;
  Result<> result;
  std::thread run([&, stop = stop, abandon = abandon] {
    result = RunBatchSend(SendTokens{stop, abandon}, request(key, proxy->url("/"), file.path(), amount),
                          [](const std::string&) {}, newTransferSender, &files);
  });

  // The record as it grows: the last row of each recipient.
  const auto latest = [&] {
    std::map<std::string, Row> rows;
    for (const Row& r : readRows(testing::onlyFileEndingWith(dir, "_结果.csv"))) rows[r.position] = r;
    return rows;
  };
  // The record names 6's transaction before it leaves: every look at it is lost from then on.
  std::string lostId;
  const bool sixSent = waitFor([&] {
    const auto rows = latest();
    if (auto six = rows.find("6"); six != rows.end()) lostId = six->second.id;
    return !lostId.empty();
  });
  match.push_back({{"contains", lostId}, {"pass", false}, {"fault", {{"mode", "drop"}}}});
  if (sixSent) proxyMatching(match);
  const bool fourSettled = sixSent && waitFor([&] {
    const auto rows = latest();
    const auto four = rows.find("4");
    return four != rows.end() && four->second.outcome == "失败";
  });
  firstStop();
  const bool restSettled = fourSettled && waitFor([&] {
    std::set<std::string> open;
    for (const auto& [position, r] : latest()) {
      if (r.outcome == "提交中") open.insert(position);
    }
    return open == std::set<std::string>{"6"};
  });
  secondStop();
  run.join();
  proxyMatching(json::array());
  ASSERT_TRUE(sixSent);
  EXPECT_TRUE(fourSettled);
  EXPECT_TRUE(restSettled);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ErrorKind::Cancelled);

  // One row per recipient, in file order, each as the node has it.
  ASSERT_TRUE(files.errors.empty());
  const auto rows = readRows(files.results);
  ASSERT_EQ(rows.size(), list.size());
  std::string retry;
  bool untriedSeen = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.position + " " + r.outcome + " " + r.id);
    EXPECT_EQ(r.position, std::to_string(i + 1));
    EXPECT_EQ(r.address, list[i]);
    EXPECT_EQ(r.amount, amount);
    if (i == 1) {
      EXPECT_EQ(r.outcome, "失败");
      EXPECT_EQ(r.id, "");
      EXPECT_EQ(r.reason, "EVM 接收地址校验和错误（EIP-55）");
    } else if (i == 3) {
      EXPECT_EQ(r.outcome, "失败");
      EXPECT_NE(r.reason.find("exceeds the configured cap"), std::string::npos);
      EXPECT_TRUE(anvil->call("eth_getTransactionByHash", {r.id}).is_null());
      EXPECT_EQ(anvil->balanceOf(r.address), 0);
    } else if (i == 5) {
      // Forwarded, then every answer lost: the node executed it, the run could not know.
      EXPECT_EQ(r.outcome, "未知");
      EXPECT_EQ(r.id, lostId);
      EXPECT_EQ(r.reason, "停止时尚未确认，结果未知");
      EXPECT_EQ(receiptStatus(r.id), "0x1");
    } else if (r.outcome == "成功") {
      EXPECT_FALSE(untriedSeen) << "sent after one never sent";
      EXPECT_EQ(receiptStatus(r.id), "0x1");
      EXPECT_EQ(anvil->call("eth_getTransactionByHash", {r.id}).value("to", ""), r.address);
      EXPECT_EQ(anvil->balanceOf(r.address), ether / 1000);
    } else {
      EXPECT_EQ(r.outcome, "未发送");
      EXPECT_EQ(r.id, "");
      EXPECT_EQ(anvil->balanceOf(r.address), 0);
      untriedSeen = true;
    }
    if (r.outcome == "失败" || r.outcome == "未发送") retry += r.address + "\n";
  }
  EXPECT_TRUE(untriedSeen) << "Stop came after the last transfer";
  EXPECT_EQ(testing::readFile(files.retry), retry);
  for (const std::string& left : {files.results, files.retry}) {
    EXPECT_EQ(testing::readFile(left).find(key.substr(2)), std::string::npos) << left;
  }

  // The retry file as the next run's recipient file: it pays exactly those,
  // and every valid recipient now holds the amount once.
  RecordFiles again;
  auto second = RunBatchSend(SendTokens{Context::background(), Context::background()},
                             request(key, anvil->url(), files.retry, amount), [](const std::string&) {},
                             newTransferSender, &again);
  ASSERT_TRUE(second.has_value()) << second.error().message();
  for (const Row& r : readRows(again.results)) {
    EXPECT_EQ(r.outcome, r.address == invalid ? "失败" : "成功") << r.address;
  }
  EXPECT_EQ(testing::readFile(again.retry), invalid + "\n");
  for (const auto& address : valid) EXPECT_EQ(anvil->balanceOf(address), ether / 1000) << address;
  EXPECT_EQ(anvil->balanceOf("0xabcdef0000000000000000000000000000000e02"), 0);
}

// The run in a child process, killed (SIGKILL) in the middle: every
// transaction of the account that the node holds, mined or in its pool, is
// named in the record left on the disk.
TEST_F(EvmRecord, AKilledRunLeavesTheIdOfEveryTransactionThatReachedTheNode) {
  std::string from;
  const std::string key = fundedKey('9', from);
  const auto to = evmRecipients(21, 300);
  TempFile file(oneAddressPerLine(to));
  const fs::path dir = fs::path(file.path()).parent_path();
  const long long firstBlock = std::stoll(anvil->call("eth_blockNumber", json::array()).get<std::string>(), nullptr, 16) + 1;

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto done = RunBatchSend(Context::background(), request(key, anvil->url(), file.path(), "0.001"),
                             [](const std::string&) {});
    _exit(done ? 0 : 1);
  }
  std::set<std::string> recorded;
  const bool midRun = waitFor([&] {
    const fs::path journal = testing::onlyFileEndingWith(dir, "_结果.csv");
    if (journal.empty()) return false;
    for (const Row& r : readRows(journal)) {
      if (r.outcome == "提交中") recorded.insert(r.id);
    }
    return recorded.size() >= 30;
  });
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(midRun);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
  std::this_thread::sleep_for(500ms);  // a request already on its way still reaches the node

  recorded.clear();
  for (const Row& r : readRows(testing::onlyFileEndingWith(dir, "_结果.csv"))) {
    if (r.outcome == "提交中") recorded.insert(r.id);
  }
  const auto lower = [](std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  const auto fromUs = [&](const json& tx) { return lower(tx.value("from", "")) == lower(from); };
  std::set<std::string> atTheNode;
  const long long lastBlock = std::stoll(anvil->call("eth_blockNumber", json::array()).get<std::string>(), nullptr, 16);
  for (long long b = firstBlock; b <= lastBlock; ++b) {
    const json block = anvil->call("eth_getBlockByNumber", {testing::quantity(BigInt(b)), true});
    for (const json& tx : block["transactions"]) {
      if (fromUs(tx)) atTheNode.insert(tx["hash"].get<std::string>());
    }
  }
  const json pool = anvil->call("txpool_content", json::array());
  for (const char* part : {"pending", "queued"}) {
    for (const auto& [account, byNonce] : pool[part].items()) {
      for (const auto& [nonce, tx] : byNonce.items()) {
        if (fromUs(tx)) atTheNode.insert(tx["hash"].get<std::string>());
      }
    }
  }
  ASSERT_FALSE(atTheNode.empty());
  EXPECT_LT(atTheNode.size(), to.size()) << "the run was not cut short";
  for (const auto& hash : atTheNode) EXPECT_TRUE(recorded.contains(hash)) << hash << " reached the node unrecorded";
}

}  // namespace
}  // namespace velkor
