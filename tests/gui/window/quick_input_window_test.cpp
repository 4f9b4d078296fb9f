// Quick input in the real window. Clicks on different buttons that reach the
// program between two of its frames (its loop held up, or xdotool with no
// delay) each land on their own button, in the order made, and on no other:
// the chain rows show it, as each click selects one choice and of two clicks
// in one row the later one wins. Keys typed while the loop is held up keep
// their order too: the count they edit decides how many wallets are made.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "window_harness.h"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The two chain rows at scale 1 (the window sits at 0,0): the left edges of
// the EVM, Sol, SUI and APTOS choices and the rows' centre lines. Pixels a few
// dp inside the left edges show the fill, not the caption.
constexpr std::array<int, 4> choiceLeft = {276, 334, 384, 436};
constexpr int choiceRightEdge = 504;
constexpr int testRowY = 185, sendRowY = 432;
constexpr int restX = 390, restY = 713;  // the log: no button under the pointer
constexpr int countEditorX = 200, countEditorY = 54, evmX = 298, buttonsY = 98;
const std::string selected = "007846", other = "B4B4B4";

// The choice centres, for xdotool.
std::string at(int choice, int rowY) {
  const int right = choice + 1 < 4 ? choiceLeft[choice + 1] - 6 : choiceRightEdge;
  return std::to_string((choiceLeft[choice] + right) / 2) + " " + std::to_string(rowY);
}

class QuickInput : public WindowTest {
 protected:
  // "SxxS" style: which choice of a row is drawn selected ('S') or not ('-'),
  // '?' for any other colour (hover, a half-drawn frame).
  std::string row(int y) const {
    const int x0 = choiceLeft[0];
    const std::string rgb = display_->capture(x0, y, choiceRightEdge - x0, 1);
    std::string out;
    for (int left : choiceLeft) {
      const std::size_t i = static_cast<std::size_t>(left + 4 - x0) * 3;
      if (rgb.size() < i + 3) return "";
      char hex[7];
      std::snprintf(hex, sizeof hex, "%02X%02X%02X", static_cast<unsigned char>(rgb[i]),
                    static_cast<unsigned char>(rgb[i + 1]), static_cast<unsigned char>(rgb[i + 2]));
      out += hex == selected ? 'S' : hex == other ? '-' : '?';
    }
    return out;
  }
  // Waits until both rows show what is wanted; returns what they show.
  std::string rowsOnceSettled(const std::string& want) const {
    std::string seen;
    for (int i = 0; i < 50 && (seen = row(testRowY) + " " + row(sendRowY)) != want; ++i)
      std::this_thread::sleep_for(100ms);
    return seen;
  }
};

TEST_F(QuickInput, ClicksBetweenTwoFramesEachReachTheirOwnButtonInOrder) {
  ASSERT_NO_FATAL_FAILURE(startCopyOfProgram());
  ASSERT_NO_FATAL_FAILURE(waitForWindow());
  xdotool("mousemove " + std::to_string(restX) + " " + std::to_string(restY) + " sleep 0.3");
  ASSERT_EQ(rowsOnceSettled("S--- S---"), "S--- S---");

  // The loop held up (stopped): key-check chain Sol, send chain APTOS, then
  // key-check chain SUI, all made before its next frame.
  ASSERT_TRUE(program_.signal(SIGSTOP));
  xdotool("mousemove " + at(1, testRowY) + " click 1 mousemove " + at(3, sendRowY) + " click 1 mousemove " +
          at(2, testRowY) + " click 1 mousemove " + std::to_string(restX) + " " + std::to_string(restY) +
          " sleep 0.3");
  ASSERT_TRUE(program_.signal(SIGCONT));
  EXPECT_EQ(rowsOnceSettled("--S- ---S"), "--S- ---S");

  // The same with the loop running, as fast as xdotool sends them: send chain
  // Sol, key-check chain APTOS, then send chain EVM.
  xdotool("mousemove " + at(1, sendRowY) + " click 1 mousemove " + at(3, testRowY) + " click 1 mousemove " +
          at(0, sendRowY) + " click 1 mousemove " + std::to_string(restX) + " " + std::to_string(restY));
  EXPECT_EQ(rowsOnceSettled("---S S---"), "---S S---");

  EXPECT_TRUE(display_->screenshot(fs::path(VELKOR_ARTIFACTS_DIR) / "gui_click_order.png", 780, 760));
  EXPECT_FALSE(fs::exists(work_ / "EVM")) << "a click reached a generation button";
  ASSERT_NO_FATAL_FAILURE(closeAndExpectExitZero());
}

TEST_F(QuickInput, KeysTypedWhileTheLoopIsHeldUpKeepTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(startCopyOfProgram());
  ASSERT_NO_FATAL_FAILURE(waitForWindow());
  xdotool("mousemove " + std::to_string(countEditorX) + " " + std::to_string(countEditorY) + " sleep 0.2 click 1 sleep 0.3");
  // "129", Backspace, then Ctrl+A, Ctrl+C, End, Ctrl+V: "12" becomes "1212".
  // Merged or reordered, the Backspace or the copy would be lost.
  ASSERT_TRUE(program_.signal(SIGSTOP));
  xdotool("type --delay 0 129");
  xdotool("key --delay 0 BackSpace ctrl+a ctrl+c End ctrl+v sleep 0.3");
  ASSERT_TRUE(program_.signal(SIGCONT));
  std::this_thread::sleep_for(500ms);
  xdotool("mousemove " + std::to_string(evmX) + " " + std::to_string(buttonsY) + " sleep 0.2 click 1");

  const fs::path addresses = work_ / "EVM" / "地址.txt";
  std::size_t lines = 0;
  for (int i = 0; i < 100 && (lines = splitLines(readFile(addresses)).size()) < 1212; ++i)
    std::this_thread::sleep_for(100ms);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(splitLines(readFile(addresses)).size(), 1212u) << "the count typed was not 1212";
  ASSERT_NO_FATAL_FAILURE(closeAndExpectExitZero());
}

}  // namespace
}  // namespace velkor::testing
