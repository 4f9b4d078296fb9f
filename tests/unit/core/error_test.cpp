#include <gtest/gtest.h>

#include "core/context.h"
#include "core/error.h"
#include "core/stderr_line.h"

namespace velkor {
namespace {

TEST(Error, WrapJoinsTextsKeepsCauseAndKind) {
  Error inner("connection refused");
  Error outer = wrap("获取 EVM nonce 失败", inner);
  EXPECT_EQ(outer.message(), "获取 EVM nonce 失败: connection refused");
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->message(), "connection refused");
  EXPECT_EQ(outer.kind(), ErrorKind::Plain);

  Error cancelled = wrap("a", wrap("b", Context::canceledError()));
  EXPECT_TRUE(cancelled.isCancellation());
  EXPECT_EQ(cancelled.message(), "a: b: context canceled");

  EXPECT_EQ(wrap("a", Error("fatal", ErrorKind::FatalSend)).kind(), ErrorKind::Plain);
  EXPECT_EQ(wrap("a", wrap("b", Error("no reply", ErrorKind::NoReply))).kind(), ErrorKind::NoReply);
}

TEST(StderrLine, StartsWithDateAndTime) {
  const std::string line = timestampedLine("boom");
  // YYYY/MM/DD HH:MM:SS boom
  ASSERT_EQ(line.size(), 20u + 4u);
  EXPECT_EQ(line[4], '/');
  EXPECT_EQ(line[7], '/');
  EXPECT_EQ(line[10], ' ');
  EXPECT_EQ(line[13], ':');
  EXPECT_EQ(line[16], ':');
  EXPECT_EQ(line.substr(19), " boom");
}

}  // namespace
}  // namespace velkor
