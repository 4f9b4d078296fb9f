#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "batch/endpoint.h"
#include "batch/preflight_run.h"
#include "unit/batch/read_only_folder.h"
#include "unit/batch/temp_file.h"
#include "unit/batch/test_senders.h"

namespace velkor {
namespace {

using ::testing::ElementsAre;
using testing::requestFor;
using testing::TempFile;

// A sender whose preflight answers with a fixed estimate (or error) and
// remembers the recipients it was shown.
class EstimatingSender : public testing::ImmediateChain {
 public:
  EstimatingSender(Result<SendEstimate> answer, std::vector<std::string>* seen) : answer_(std::move(answer)), seen_(seen) {}
  Result<std::string> execute(const Context&, const std::vector<std::string>&) override { return fail("sends nothing"); }
  Result<SendEstimate> Preflight(const Context&, const std::vector<std::string>& recipients) override {
    *seen_ = recipients;
    return answer_;
  }
  std::string SenderAddress() override { return "0xsender"; }

 private:
  Result<SendEstimate> answer_;
  std::vector<std::string>* seen_;
};

// The same with recipient rules: addresses starting with "bad" are refused.
class RuledEstimatingSender : public EstimatingSender {
 public:
  using EstimatingSender::EstimatingSender;
  Result<> CheckRecipient(const std::string& to) const override {
    if (to.starts_with("bad")) return fail("接收地址格式错误");
    return {};
  }
};

SendEstimate estimate(bool enough, std::string chainId = "") {
  return {.Address = "0xsender",
          .BalanceDisplay = "1",
          .TransferDisplay = "0.3",
          .FeeLabel = "",
          .FeeDisplay = "0.000063",
          .RequiredLabel = "",
          .RequiredDisplay = "0.300063",
          .RawDisplay = "",
          .ChainIdDisplay = std::move(chainId),
          .Enough = enough};
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) out.push_back(text.substr(from, nl - from));
  out.push_back(text.substr(from));
  return out;
}

// The endpoint line names scheme, host and port of the endpoint in use (never
// its path or query, where API keys live) and the chain id an EVM node reported.
TEST(BuildPreflightSummary, HeaderEndpointSummaryAndBlockingLine) {
  struct Case {
    Chain chain;
    std::string endpoint;  // as typed
    std::string chainId;   // as the estimate reports it
    bool enough;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {ChainSol, " https://sol.example.org:8899/KEY123?api-key=SECRET ", "", true,
       {"发送前预检：链=Sol，地址数=3", "RPC：https://sol.example.org:8899", "发送地址: 0xsender", "当前余额: 1",
        "本次转账总额: 0.3", "预估手续费: 0.000063", "至少需要: 0.300063", "余额充足: 是"}},
      {ChainAptos, "https://user:SECRET@aptos.example.org/KEY123", "", false,
       {"发送前预检：链=APTOS，地址数=3", "RPC：https://aptos.example.org", "发送地址: 0xsender", "当前余额: 1",
        "本次转账总额: 0.3", "预估手续费: 0.000063", "至少需要: 0.300063", "余额充足: 否", "余额不足，已阻止发送。"}},
      {ChainEVM, "http://[::1]:8545/KEY123", "11155111", true,
       {"发送前预检：链=EVM，地址数=3", "RPC：http://[::1]:8545，链 ID：11155111", "发送地址: 0xsender",
        "当前余额: 1", "本次转账总额: 0.3", "预估手续费: 0.000063", "至少需要: 0.300063", "余额充足: 是"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    // Five lines, three distinct addresses: the header counts the distinct ones.
    TempFile file("0xa\n0xb\n0xa\n0xc\n0xb\n");
    std::vector<std::string> seen;
    int makes = 0;
    SenderMaker maker = [&](const BatchSendRequest&) -> SenderResult {
      ++makes;
      return std::make_unique<EstimatingSender>(estimate(c.enough, c.chainId), &seen);
    };
    BatchSendRequest req = requestFor(c.chain, file.path());
    req.RPCURL = c.endpoint;
    auto text = buildPreflightSummary(Context::background(), req, maker);
    ASSERT_TRUE(text.has_value()) << text.error().message();
    EXPECT_EQ(splitLines(text->text), c.lines);
    EXPECT_EQ(text->text.find("KEY123"), std::string::npos);
    EXPECT_EQ(text->text.find("SECRET"), std::string::npos);
    EXPECT_EQ(text->enough, c.enough);
    EXPECT_FALSE(text->text.ends_with("\n"));
    EXPECT_THAT(seen, ElementsAre("0xa", "0xb", "0xc"));
    EXPECT_EQ(makes, 1);
  }
}

// Refused addresses are counted and the first five named, before any money
// moves; the estimate covers the accepted ones and the send is not blocked.
TEST(BuildPreflightSummary, NamesTheAddressesTheChainRefuses) {
  // Nothing typed: the line names the built-in endpoint, without its "/v1".
  const std::string builtInAptos = "RPC：https://api.mainnet.aptoslabs.com";
  ASSERT_EQ(DefaultRPCURL(ChainAptos), "https://api.mainnet.aptoslabs.com/v1") << "a build with other endpoints";
  struct Case {
    std::string name;
    std::string file;
    std::vector<std::string> lines;  // empty: the preflight fails with `error`
    std::vector<std::string> estimated;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"two of four refused",
       "0xa bad-1 0xb bad-2",
       {"发送前预检：链=APTOS，地址数=4", builtInAptos, "接收地址检查：2 个地址格式无效，发送时计为失败：bad-1, bad-2",
        "发送地址: 0xsender", "当前余额: 1", "本次转账总额: 0.3", "预估手续费: 0.000063", "至少需要: 0.300063",
        "余额充足: 是"},
       {"0xa", "0xb"},
       ""},
      {"more than five refused",
       "bad-1 bad-2 0xa bad-3 bad-4 bad-5 bad-6 bad-7",
       {"发送前预检：链=APTOS，地址数=8", builtInAptos,
        "接收地址检查：7 个地址格式无效，发送时计为失败：bad-1, bad-2, bad-3, bad-4, bad-5, …", "发送地址: 0xsender",
        "当前余额: 1", "本次转账总额: 0.3", "预估手续费: 0.000063", "至少需要: 0.300063", "余额充足: 是"},
       {"0xa"},
       ""},
      {"none accepted", "bad-1 bad-2", {}, {}, "接收地址文件没有有效地址：2 个地址格式无效：bad-1, bad-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.file);
    std::vector<std::string> seen;
    SenderMaker maker = [&](const BatchSendRequest&) -> SenderResult {
      return std::make_unique<RuledEstimatingSender>(estimate(true), &seen);
    };
    auto text = buildPreflightSummary(Context::background(), requestFor(ChainAptos, file.path()), maker);
    if (c.lines.empty()) {
      ASSERT_FALSE(text.has_value());
      EXPECT_EQ(text.error().message(), c.error);
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_TRUE(text.has_value()) << text.error().message();
    EXPECT_EQ(splitLines(text->text), c.lines);
    EXPECT_TRUE(text->enough);
    EXPECT_EQ(seen, c.estimated);
  }
}

TEST(BuildPreflightSummary, FailsAtTheFirstFaultyStep) {
  struct Case {
    std::string name;
    std::string path;  // empty: a temporary file with `content`
    std::string content;
    SenderMaker maker;
    std::string message;
    std::string endpoint = "";
  };
  auto noSender = [](const BatchSendRequest&) -> SenderResult { return fail("发送私钥不能为空"); };
  std::vector<std::string> seen;
  auto balanceFails = [&](const BatchSendRequest&) -> SenderResult {
    return std::make_unique<EstimatingSender>(fail("获取 Sol 余额失败: connection refused"), &seen);
  };
  auto neverMade = [](const BatchSendRequest&) -> SenderResult {
    ADD_FAILURE() << "a sender was made for a refused endpoint";
    return fail("made");
  };
  const std::vector<Case> cases = {
      {"refused endpoint before file and sender", "/nonexistent/velkor/recipients.txt", "", neverMade,
       std::string(endpointRefused), "http://rpc.example.org/KEY123"},
      {"missing file before sender", "/nonexistent/velkor/recipients.txt", "", noSender, "读取接收地址文件失败: "},
      {"comment tokens only", "", "#a # #b\n", noSender, "接收地址文件没有有效地址"},
      {"separators only", "", " ,;\t\r\n", noSender, "接收地址文件没有有效地址"},
      {"sender cannot be made", "", "0xa\n", noSender, "发送私钥不能为空"},
      {"preflight fails", "", "0xa\n", balanceFails, "获取 Sol 余额失败: connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(c.content);
    const std::string path = c.path.empty() ? file.path() : c.path;
    BatchSendRequest req = requestFor(ChainSol, path);
    req.RPCURL = c.endpoint;
    auto text = buildPreflightSummary(Context::background(), req, c.maker);
    ASSERT_FALSE(text.has_value());
    EXPECT_TRUE(text.error().message().starts_with(c.message)) << text.error().message();
  }
}

// No run starts that could not keep its record: a recipient file in a folder
// that takes no new file stops the send here, before the sender is made.
TEST(BuildPreflightSummary, RefusesAFolderThatCannotKeepTheRunsRecord) {
  testing::ReadOnlyFolder folder("recipients.txt", "0xa\n0xb\n");
  if (!folder.closed()) GTEST_SKIP() << "cannot close a folder to writes here";
  int makes = 0;
  std::vector<std::string> seen;
  SenderMaker maker = [&](const BatchSendRequest&) -> SenderResult {
    ++makes;
    return std::make_unique<EstimatingSender>(estimate(true), &seen);
  };
  auto text = buildPreflightSummary(Context::background(), requestFor(ChainEVM, folder.file()), maker);
  ASSERT_FALSE(text.has_value());
  EXPECT_TRUE(text.error().message().starts_with("接收地址文件所在的文件夹不能写入发送结果文件: open "))
      << text.error().message();
  EXPECT_EQ(makes, 0);
}

}  // namespace
}  // namespace velkor
