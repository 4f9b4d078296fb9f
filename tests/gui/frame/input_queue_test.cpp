// The frame loop's input queue: input recorded while no frame ran (the loop
// held up by a dialog or a slow frame) is replayed a step per frame, so each
// press and release reaches what was under the pointer when it was made, keys
// and characters keep their order, and a scroll lands where it was made.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/input_queue.h"
#include "frame_harness.h"

namespace velkor::testing {
namespace {

ImVec2 centre(ImVec2 min, ImVec2 max) { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }

// Pushes the events of one left click at `at`.
void click(InputQueue& q, ImVec2 at) {
  q.push(InputEvent::cursorAt(at.x, at.y));
  q.push(InputEvent::button(ImGuiMouseButton_Left, true));
  q.push(InputEvent::button(ImGuiMouseButton_Left, false));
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

// Replays everything queued, one step per frame, then two frames more (the
// frame loop's own rule); returns the left button's state and the pointer
// ImGui saw in each frame where the button changed.
std::vector<MouseSeen> replayAll(FrameHarness& h, InputQueue& q) {
  std::vector<MouseSeen> changes;
  bool down = false;
  for (int after = 2; q.pending() || after-- > 0;) {
    ImGuiIO& io = ImGui::GetIO();
    q.replayStep(io);
    if (io.MouseDown[0] != down) changes.push_back({down = io.MouseDown[0], io.MousePos});
    h.frame();
  }
  return changes;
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

  EXPECT_EQ(replayAll(h, q), want) << "each press and release must be seen on its own, where it was made";
  EXPECT_EQ(ran, wantRan) << "every click reaches its own button, in the order made, and no other";
  EXPECT_EQ(ui.testChain, 2);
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

}  // namespace
}  // namespace velkor::testing
