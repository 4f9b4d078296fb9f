// What a generation button's action tells the user: the count message, the
// waiting line with its done/total figure while the generator runs on its
// background task, the done line or the error form with its standard-error
// line; and what the other buttons say while a generation runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/screen/ui_actions.h"
#include "frame_harness.h"

namespace velkor::testing {
namespace {

using namespace std::chrono_literals;

// The line each refused click appends while a generation runs; the last test expects it once per
// click.
constexpr const char* generationBusy = "正在生成钱包，请等待当前生成完成。";

template <class Done>
bool poll(Done done) {
  // Up to 2000 checks 5 ms apart, about 10 s; the final check counts a condition met during the
  // last sleep.
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// A generator that holds until opened, its progress counter set by the test.
struct GatedGenerator {
  // Holds the generator in its loop until the test sets it, so the test can look at the UI
  // mid-run.
  std::atomic<bool> open{false};
  std::atomic<int> calls{0};
  // Set by the generator before it blocks, so the test can write progress figures from its own
  // thread.
  std::atomic<WalletProgress*> progress{nullptr};
  GenerateFunc func(std::string done) {
    return [this, done](std::int64_t count, WalletProgress& p) -> Result<std::string> {
      ++calls;
      progress = &p;
      while (!open) std::this_thread::sleep_for(5ms);
      // Leaves the counter at the full count before returning, as a finished run would.
      p = count;
      return done;
    };
  }
};

TEST(GenerateAction, BadCountsReportTheCountMessageAndGenerateNothing) {
  // Empty, zero, negative, letters, a decimal, an exponent, an inner space, full-width digits and
  // a value past the int64 range are all rejected.
  for (const char* count : {"", "0", "-3", "abc", "5.0", "1e3", "1 000", "１２", "99999999999999999999"}) {
    UI ui(nullptr);
    CountingWindow window;
    ui.countEdit.text = count;
    bool ran = false;
    generate(ui, window, "EVM", [&ran](std::int64_t, WalletProgress&) -> Result<std::string> {
      ran = true;
      return "done";
    });
    // Waiting first means a task wrongly started would already have set `ran` before it is
    // checked.
    EXPECT_TRUE(window.waitForTasks());
    EXPECT_FALSE(ran) << count;
    EXPECT_FALSE(ui.isGenerating()) << count;
    EXPECT_EQ(ui.outputText(), "数量输入有误，请输入大于 0 的整数。") << count;
  }
}

TEST(GenerateAction, TheWaitingLineCountsUpWhileTheRunGoesOnThenTheDoneLine) {
  UI ui(nullptr);
  CountingWindow window;
  // Surrounding blanks, a plus sign and leading zeros are accepted: the count reads as 12, as the
  // 0/12 figure shows.
  ui.countEdit.text = " +00012 ";
  GatedGenerator gen;
  generate(ui, window, "Sol", gen.func("Sol 地址生成完成，目录：/x/SOL"));
  // The action returns at once, the waiting line in the log.
  EXPECT_EQ(ui.outputText(), "正在生成 Sol 地址，请稍候... 0/12");
  EXPECT_TRUE(ui.isGenerating());
  // The generator publishes its progress only once its task runs, so the figures can be written
  // only after this.
  ASSERT_TRUE(poll([&] { return gen.progress != nullptr; }));
  for (std::int64_t done : {4, 9}) {
    // Taken before the new figure so the check below can see it grow.
    const int frames = window.invalidations;
    *gen.progress = done;
    const std::string line = "正在生成 Sol 地址，请稍候... " + std::to_string(done) + "/12";
    EXPECT_TRUE(poll([&] { return ui.outputText() == line; })) << ui.outputText();
    EXPECT_GT(window.invalidations, frames) << "a new figure asks for a frame";
  }
  gen.open = true;
  ASSERT_TRUE(window.waitForTasks());
  // A single call shows the action ran the generator once and nothing retried it.
  EXPECT_EQ(gen.calls, 1);
  EXPECT_FALSE(ui.isGenerating());
  EXPECT_EQ(ui.outputText(), "Sol 地址生成完成，目录：/x/SOL");
}

TEST(GenerateAction, AFailureGoesToTheLogAndToOneStandardErrorLine) {
  UI ui(nullptr);
  CountingWindow window;
  ui.countEdit.text = "3";
  ::testing::internal::CaptureStderr();
  generate(ui, window, "APTOS", [](std::int64_t, WalletProgress&) -> Result<std::string> {
    return fail("mkdir APTOS: not a directory");
  });
  ASSERT_TRUE(window.waitForTasks());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ui.outputText(), "生成 APTOS 地址时出错：mkdir APTOS: not a directory");
  EXPECT_FALSE(ui.isGenerating());
  // A date and time stamp, the chain name, a full-width colon and a space, then the error and
  // exactly one line feed.
  EXPECT_THAT(err, ::testing::MatchesRegex(
                       "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} 生成 APTOS 错误： mkdir APTOS: not a directory\n"));
}

TEST(GenerateAction, NoThreadForTheRunIsAGenerationErrorAndLeavesNothingRunning) {
  UI ui(nullptr);
  CountingWindow window;
  // startTask now fails, so generate must turn that failure into its error line.
  window.refuseTasks = true;
  ui.countEdit.text = "3";
  bool ran = false;
  ::testing::internal::CaptureStderr();
  generate(ui, window, "EVM", [&ran](std::int64_t, WalletProgress&) -> Result<std::string> {
    ran = true;
    return "done";
  });
  // Read without waiting for tasks: with no task started, the error line is written before
  // generate returns.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(ui.isGenerating());
  EXPECT_EQ(ui.outputText(), "生成 EVM 地址时出错：无法启动后台任务: Resource temporarily unavailable");
  EXPECT_THAT(err, ::testing::HasSubstr("生成 EVM 错误： 无法启动后台任务"));
}

// While a generation runs, the generation buttons, the key check and Send
// start nothing and say so; the run's waiting line stays in place.
TEST(GenerateAction, OtherClicksDuringARunStartNothingAndSaySo) {
  FrameHarness h;
  UI& ui = h.ui();
  GatedGenerator gen;
  std::atomic<int> senders{0};
  h.actions = clickActions(ui, h.window, [&senders](const BatchSendRequest&) -> SenderResult {
    ++senders;
    return fail("no sender in this test");
  });
  // Every generation button runs the gated generator, so whichever is clicked first the run stays
  // blocked until `open` is set.
  for (Click c : {Click::evmBtn, Click::solBtn, Click::suiBtn, Click::aptosBtn})
    h.actions[static_cast<std::size_t>(c)] = [&h, &gen] { generate(h.ui(), h.window, "EVM", gen.func("EVM 完成")); };
  ui.countEdit.text = "1000";
  ui.testPrivEdit.text = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
  clickable(ui, Click::evmBtn).push();
  h.frame();
  ASSERT_TRUE(ui.isGenerating());
  // All four clicks are handled in one frame; each must add its own busy line and start nothing.
  for (Click c : {Click::evmBtn, Click::aptosBtn, Click::testBtn, Click::sendBtn}) clickable(ui, c).push();
  h.frame();
  EXPECT_EQ(ui.outputText(), std::string("正在生成 EVM 地址，请稍候... 0/1000\n") + generationBusy + "\n" +
                                 generationBusy + "\n" + generationBusy + "\n" + generationBusy);
  EXPECT_FALSE(ui.isSending());
  gen.open = true;
  ASSERT_TRUE(h.window.waitForTasks());
  EXPECT_EQ(gen.calls, 1);
  EXPECT_EQ(senders, 0);
  // Once the run ends, its done line replaces the waiting line in place, and the four busy lines
  // stay below it.
  EXPECT_TRUE(ui.outputText().starts_with("EVM 完成\n" + std::string(generationBusy))) << ui.outputText();
}

}  // namespace
}  // namespace velkor::testing
