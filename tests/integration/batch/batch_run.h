// Runs and preflights through the real factory and senders, and what every
// chain's test checks of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_runner.h"
#include "batch/preflight_run.h"
#include "send/amount.h"

namespace velkor::testing {

struct RunOutcome {
  Result<> result;
  std::vector<std::string> lines;
};

// A run with every progress line kept; `onLine` also sees each line as it comes.
inline RunOutcome runBatch(const BatchSendRequest& req, const ProgressFunc& onLine = {}) {
  RunOutcome out{.result = {}, .lines = {}};
  out.result = RunBatchSend(Context::background(), req, [&](const std::string& line) {
    out.lines.push_back(line);
    if (onLine) onLine(line);
  });
  return out;
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
    out.push_back(text.substr(from, nl - from));
  }
  out.push_back(text.substr(from));
  return out;
}

inline long countStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::ranges::count_if(lines, [&](const std::string& l) { return l.starts_with(prefix); });
}

// A completed run over `count` addresses, all of them sent.
inline void expectCompleted(const RunOutcome& run, const std::string& label, int count) {
  ASSERT_TRUE(run.result.has_value()) << run.result.error().message();
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.front(), "开始发送：链=" + label + "，地址数=" + std::to_string(count) + "，每批=100");
  EXPECT_EQ(run.lines.back(), "发送完成：成功 " + std::to_string(count) + "，失败 0");
  for (const auto& l : run.lines) EXPECT_EQ(l.find("失败："), std::string::npos) << l;
}

// The figure after "<caption>: " on the line that starts with it, in base units.
inline BigInt figure(const std::vector<std::string>& lines, const std::string& caption, int decimals) {
  for (const auto& l : lines) {
    if (l.starts_with(caption + ": ")) {
      auto v = parseDecimalAmount(l.substr(caption.size() + 2), decimals);
      EXPECT_TRUE(v.has_value()) << l;
      return v ? *v : BigInt(0);
    }
  }
  ADD_FAILURE() << "no line " << caption;
  return 0;
}

// What a chain's preflight text must say before anything is sent.
struct PreflightExpect {
  std::string label;
  int count;
  std::string address;
  BigInt balance;
  BigInt transfer;
  int decimals;
  std::string feeCaption = "预估手续费";
  std::string requiredCaption = "至少需要";
  bool rawLine = false;
  std::string endpoint = "";  // the endpoint line after "RPC："
};

// A peer's URL as the panel names it: scheme, host and port, no path.
inline std::string nodeOf(const std::string& url) { return url.substr(0, url.find('/', std::string("http://").size())); }

inline void expectPreflightText(const std::string& text, const PreflightExpect& e) {
  const auto lines = splitLines(text);
  ASSERT_EQ(lines.size(), e.rawLine ? 9u : 8u) << text;
  EXPECT_EQ(lines[0], "发送前预检：链=" + e.label + "，地址数=" + std::to_string(e.count));
  EXPECT_EQ(lines[1], "RPC：" + e.endpoint);
  EXPECT_EQ(lines[2], "发送地址: " + e.address);
  EXPECT_EQ(lines[3], "当前余额: " + formatBigIntUnits(e.balance, e.decimals));
  EXPECT_EQ(lines[4], "本次转账总额: " + formatBigIntUnits(e.transfer, e.decimals));
  const BigInt fee = figure(lines, e.feeCaption, e.decimals);
  EXPECT_GT(fee, 0);
  EXPECT_EQ(figure(lines, e.requiredCaption, e.decimals), e.transfer + fee);
  EXPECT_EQ(lines.back(), "余额充足: 是");
}

// Sets the sending account's balance in base units; may change the request
// (Sui names the coin that holds it).
using SetBalance = std::function<void(const BigInt& units, BatchSendRequest& req)>;

// The preflight blocks the send when the balance is one base unit short of
// the figure it shows as required, and lets it go at exactly that figure.
inline void expectBlockedOneUnitShort(BatchSendRequest req, const SetBalance& setBalance, int decimals,
                                      const std::string& requiredCaption = "至少需要") {
  auto first = buildPreflightSummary(Context::background(), req);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  const BigInt required = figure(splitLines(first->text), requiredCaption, decimals);

  setBalance(required - 1, req);
  auto shortText = buildPreflightSummary(Context::background(), req);
  ASSERT_TRUE(shortText.has_value()) << shortText.error().message();
  auto lines = splitLines(shortText->text);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[3], "当前余额: " + formatBigIntUnits(required - 1, decimals));
  EXPECT_EQ(lines[lines.size() - 2], "余额充足: 否");
  EXPECT_EQ(lines.back(), "余额不足，已阻止发送。");
  EXPECT_FALSE(shortText->enough);

  setBalance(required, req);
  auto exact = buildPreflightSummary(Context::background(), req);
  ASSERT_TRUE(exact.has_value()) << exact.error().message();
  EXPECT_TRUE(exact->text.ends_with("\n余额充足: 是")) << exact->text;
  EXPECT_TRUE(exact->enough);
}

}  // namespace velkor::testing
