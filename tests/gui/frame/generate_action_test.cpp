// What a generation button's action tells the user: the count message, the
// waiting line while the generator runs, the done line or the error form with
// its standard-error line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui_actions.h"

namespace velkor::testing {
namespace {

TEST(GenerateAction, BadCountsReportTheCountMessageAndGenerateNothing) {
  for (const char* count : {"", "0", "-3", "abc", "5.0", "1e3", "1 000", "１２", "99999999999999999999"}) {
    UI ui(nullptr);
    ui.countEdit.text = count;
    bool ran = false;
    generate(ui, "EVM", [&ran](std::int64_t) -> Result<std::string> {
      ran = true;
      return "done";
    });
    EXPECT_FALSE(ran) << count;
    EXPECT_EQ(ui.outputText(), "数量输入有误，请输入大于 0 的整数。") << count;
  }
}

TEST(GenerateAction, ShowsTheWaitingLineWhileRunningThenTheDoneLine) {
  UI ui(nullptr);
  ui.countEdit.text = " +00012 ";
  std::string whileRunning;
  std::int64_t asked = 0;
  generate(ui, "Sol", [&](std::int64_t count) -> Result<std::string> {
    asked = count;
    whileRunning = ui.outputText();
    return "Sol 地址生成完成，目录：/x/SOL";
  });
  EXPECT_EQ(asked, 12);
  EXPECT_EQ(whileRunning, "正在生成 Sol 地址，请稍候...");
  EXPECT_EQ(ui.outputText(), "Sol 地址生成完成，目录：/x/SOL");
}

TEST(GenerateAction, AFailureGoesToTheLogAndToOneStandardErrorLine) {
  UI ui(nullptr);
  ui.countEdit.text = "3";
  ::testing::internal::CaptureStderr();
  generate(ui, "APTOS", [](std::int64_t) -> Result<std::string> { return fail("mkdir APTOS: not a directory"); });
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ui.outputText(), "生成 APTOS 地址时出错：mkdir APTOS: not a directory");
  EXPECT_THAT(err, ::testing::MatchesRegex(
                       "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} 生成 APTOS 错误： mkdir APTOS: not a directory\n"));
}

}  // namespace
}  // namespace velkor::testing
