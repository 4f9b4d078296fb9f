// The frame loop's input queue: input recorded while no frame ran (the loop
// held up by a dialog or a slow frame) is replayed a step per frame, so each
// press and release reaches what was under the pointer when it was made, keys
// and characters keep their order, and a scroll lands where it was made.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/platform/input_queue.h"
#include "frame_harness.h"

namespace velkor::testing {
namespace {

ImVec2 centre(ImVec2 min, ImVec2 max) { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }

// Pushes the events of one left click at `at`, made at `time`.
void click(InputQueue& q, ImVec2 at, double time = 0) {
  q.push(InputEvent::cursorAt(at.x, at.y).at(time));
  q.push(InputEvent::button(ImGuiMouseButton_Left, true).at(time));
  q.push(InputEvent::button(ImGuiMouseButton_Left, false).at(time + 0.05));
}

void keyStroke(InputQueue& q, ImGuiKey key, ImGuiKeyModFlags mods = ImGuiKeyModFlags_None) {
  const int index = ImGui::GetIO().KeyMap[key];
  q.push(InputEvent::key(index, true, mods));
  q.push(InputEvent::key(index, false, mods));
}

struct MouseSeen {
  bool down;
  ImVec2 pos;
  bool operator==(const MouseSeen& o) const { return down == o.down && pos.x == o.pos.x && pos.y == o.pos.y; }
};

struct Replay {
  std::vector<MouseSeen> changes;  // the left button's state and the pointer, where the button changed
  int doubleClicks = 0;
};

// Replays everything queued, one step per frame, then two frames more (the
// frame loop's own rule); the loop's clock reads `start` at the first frame
// and moves on by 1/60 s a frame.
Replay replayAll(FrameHarness& h, InputQueue& q, double start = 0) {
  Replay r;
  bool down = false;
  double now = start;
  for (int after = 2; q.pending() || after-- > 0; now += 1.0 / 60) {
    ImGuiIO& io = ImGui::GetIO();
    q.replayStep(io, now);
    if (io.MouseDown[0] != down) r.changes.push_back({down = io.MouseDown[0], io.MousePos});
    h.frame();
    if (io.MouseDoubleClicked[0]) ++r.doubleClicks;
  }
  return r;
}

TEST(InputQueue, ClicksMadeBetweenTwoFramesEachReachTheirOwnButtonInOrder) {
  FrameHarness h;
  h.frame();
  UI& ui = h.ui();
  std::vector<Click> ran;
  for (std::size_t i = 0; i < clickCount; ++i)
    h.actions[i] = [&ran, i, inner = h.actions[i]] {
      ran.push_back(static_cast<Click>(i));
      if (static_cast<Click>(i) != Click::testBtn) inner();  // the key check itself is tested elsewhere
    };

  // All made before the next frame: key-check chain Sol, the check twice (a
  // double click), the send chain APTOS, then key-check chain SUI.
  const std::vector<std::pair<Click, const Clickable*>> clicks = {
      {Click::testChainSol, &ui.testChainSol}, {Click::testBtn, &ui.testBtn},
      {Click::testBtn, &ui.testBtn},           {Click::sendChainApt, &ui.sendChainApt},
      {Click::testChainSUI, &ui.testChainSUI},
  };
  InputQueue q;
  std::vector<MouseSeen> want;
  std::vector<Click> wantRan;
  for (const auto& [c, button] : clicks) {
    const ImVec2 at = centre(button->rectMin, button->rectMax);
    click(q, at);
    want.push_back({true, at});
    want.push_back({false, at});
    wantRan.push_back(c);
  }
  // The pointer rests elsewhere at the end, as it does when the loop wakes.
  q.push(InputEvent::cursorAt(5, 5));

  EXPECT_EQ(replayAll(h, q).changes, want) << "each press and release must be seen on its own, where it was made";
  EXPECT_EQ(ran, wantRan) << "every click reaches its own button, in the order made, and no other";
  EXPECT_EQ(ui.testChain, ChainSui);
  EXPECT_EQ(ui.sendChain, ChainAptos);
  EXPECT_FALSE(hasPendingClicks(ui));
}

TEST(InputQueue, KeysAndCharactersKeepTheOrderTheyWereTypedIn) {
  FrameHarness h;
  h.frame();
  UI& ui = h.ui();
  InputQueue q;
  click(q, centre(ui.testAddrEdit.rectMin, ui.testAddrEdit.rectMax));
  // "ab", Backspace, "c": the Backspace must delete the "b", not the "c".
  for (char c : {'a', 'b'}) q.push(InputEvent::character(static_cast<unsigned>(c)));
  keyStroke(q, ImGuiKey_Backspace);
  q.push(InputEvent::character('c'));
  replayAll(h, q);
  EXPECT_EQ(ui.testAddrEdit.text, "ac");

  // Ctrl+A then "z" replaces the whole text; Ctrl is released before "z".
  const int ctrl = 200;  // a key index ImGui maps to nothing
  q.push(InputEvent::key(ctrl, true, ImGuiKeyModFlags_Ctrl));
  keyStroke(q, ImGuiKey_A, ImGuiKeyModFlags_Ctrl);
  q.push(InputEvent::key(ctrl, false, ImGuiKeyModFlags_None));
  q.push(InputEvent::character('z'));
  replayAll(h, q);
  EXPECT_EQ(ui.testAddrEdit.text, "z");
}

TEST(InputQueue, AScrollReachesWhatWasUnderThePointerWhenItWasMade) {
  FrameHarness h;
  UI& ui = h.ui();
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "line " + std::to_string(i) + "\n";
  ui.setOutput(lines);
  h.frame();
  const OutputView& view = ui.outputView;
  ASSERT_GT(view.maxScroll(), 0);
  ASSERT_EQ(view.scroll(), view.maxScroll());

  InputQueue q;
  const ImVec2 log = centre(view.boxMin, view.boxMax);
  q.push(InputEvent::cursorAt(log.x, log.y));
  q.push(InputEvent::scroll(0, 1));
  q.push(InputEvent::scroll(0, 1));
  const ImVec2 away = centre(ui.countEdit.rectMin, ui.countEdit.rectMax);  // moved on before a frame ran
  q.push(InputEvent::cursorAt(away.x, away.y));
  replayAll(h, q);
  EXPECT_LT(view.scroll(), view.maxScroll()) << "the log was under the pointer when the wheel turned";
}

// Two clicks on one spot replayed late, in consecutive frames, are a double
// click only when they were made within ImGui's double-click time.
TEST(InputQueue, ReplayedClicksKeepTheTimeTheyWereMadeAt) {
  FrameHarness h;
  h.frame();
  const ImVec2 log = centre(h.ui().outputView.boxMin, h.ui().outputView.boxMax);
  ASSERT_LT(0.1f, ImGui::GetIO().MouseDoubleClickTime);
  ASSERT_GT(1.0f, ImGui::GetIO().MouseDoubleClickTime);
  const struct {
    double apart;
    int doubleClicks;
  } cases[] = {{1.0, 0}, {0.1, 1}};
  double made = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.apart);
    InputQueue q;
    click(q, log, made);
    click(q, log, made + c.apart);
    EXPECT_EQ(replayAll(h, q, made + 5).doubleClicks, c.doubleClicks);  // the loop woke 5 s late
    made += 20;
  }
}

}  // namespace
}  // namespace velkor::testing
