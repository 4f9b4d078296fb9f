/*
 * Drives the app's frame function inside its own ImGui context. The constructor sets the display
 * size, a synthetic key map, the real fonts and the theme, then builds the UI and its click
 * actions over a CountingWindow. Each input helper sets ImGuiIO fields and runs frames so that a
 * press and its release land in separate frames. The readback helpers scan the last frame's draw
 * data: fillColour matches vertex colours, and textDrawnIn rebuilds text by matching quad texture
 * corners to font glyphs. The window's count of running tasks lets the destructor wait before the
 * UI goes away.
 */
#include "frame_harness.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <thread>
#include <stdexcept>

#include "app/screen/theme.h"
#include "core/text.h"

namespace velkor::testing {
namespace {

// Key indices of the synthetic keyboard (the real window uses GLFW's).
constexpr int keyIndex(ImGuiKey key) { return 1 + key; }

// Inclusive on all four edges, so a vertex lying exactly on max still counts as inside.
bool inside(ImVec2 p, ImVec2 min, ImVec2 max) { return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y; }

// The glyph of `fonts` whose texture corners are those of the quad starting
// at `v` (vertices in ImGui's glyph order: top-left, top-right,
// bottom-right, bottom-left); null for any other shape.
const ImFontGlyph* glyphOfQuad(const ImDrawVert* v, std::initializer_list<const ImFont*> fonts) {
  // Tries each font in the order given and returns the first visible glyph whose corners match.
  // Only v[0] and v[2] are compared in full, plus v[1].x and v[3].y, which is enough to pin the
  // quad to the glyph's texture rectangle.
  for (const ImFont* font : fonts)
    for (const ImFontGlyph& g : font->Glyphs)
      if (g.Visible && v[0].uv.x == g.U0 && v[0].uv.y == g.V0 && v[2].uv.x == g.U1 && v[2].uv.y == g.V1 &&
          v[1].uv.x == g.U1 && v[3].uv.y == g.V1)
        return &g;
  return nullptr;
}

}  // namespace

Result<> CountingWindow::startTask(std::function<void()> task) {
  // Refusing returns before the counter moves, so waitForTasks has nothing to wait for.
  if (refuseTasks) return fail("无法启动后台任务: Resource temporarily unavailable");
  // Counted before the task can start, so a task that finishes at once cannot leave waitForTasks
  // seeing zero while work is still pending.
  ++running_;
  auto started = AppWindow::startTask([this, task = std::move(task)] {
    task();
    --running_;  // the last use of this window by the task
  });
  // If the base class could not start the task, the wrapper never runs its decrement, so the
  // increment is undone here.
  if (!started) --running_;
  return started;
}

bool CountingWindow::waitForTasks(std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Polls every 2 ms; with the default 10 s limit it gives up and returns false about 10 s after
  // the call if any task is still counted.
  while (running_ > 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

FrameHarness::FrameHarness() : context_(ImGui::CreateContext()) {
  ImGuiIO& io = ImGui::GetIO();
  // No ini file, so no window layout is read from or written to disk between tests.
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(sizes::windowWidthDp, sizes::windowHeightDp);
  io.DeltaTime = 1.0f / 60.0f;
  // Maps ImGuiKey k to key slot 1 + k, the same slot pressKey writes into KeysDown.
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = keyIndex(k);
  auto fonts = Fonts::load(*io.Fonts, 1.0f);
  // A font that fails to load throws here, which fails the test that built the harness.
  if (!fonts) throw std::runtime_error("fonts: " + fonts.error().message());
  fonts_ = std::move(*fonts);
  auto theme = std::make_shared<Theme>();
  theme->body = fonts_->body;
  theme->button = fonts_->button;
  theme->masked = fonts_->masked;
  applyTheme(*theme, ImGui::GetStyle());
  ui_ = std::make_unique<UI>(theme);
  actions = clickActions(*ui_, window);
}

FrameHarness::~FrameHarness() {
  // A task still running would outlive the record it writes to.
  if (!window.waitForTasks(std::chrono::seconds(60))) std::abort();
  ImGui::DestroyContext(context_);
}

void FrameHarness::frame() {
  ImGui::NewFrame();
  velkor::frame(*ui_, actions);
  ImGui::Render();
  ImGuiIO& io = ImGui::GetIO();
  // Cleared after every frame so that one wheel() call scrolls by its lines once, not again on
  // each later frame.
  io.MouseWheel = 0;
}

void FrameHarness::click(ImVec2 min, ImVec2 max) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  io.MouseDown[0] = true;
  // The press frame and the release frame give ImGui a whole click; the third frame is the one the
  // header says runs the action.
  frame();
  io.MouseDown[0] = false;
  frame();
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);  // away, so no hover colour hides the drawn one
  frame();
}

void FrameHarness::typeText(const char* utf8) {
  ImGui::GetIO().AddInputCharactersUTF8(utf8);
  frame();
}

void FrameHarness::pressKey(ImGuiKey key, bool ctrl) {
  ImGuiIO& io = ImGui::GetIO();
  // Ctrl is held only during the press frame; the key and the modifier are both cleared before the
  // release frame.
  io.KeyCtrl = ctrl;
  io.KeysDown[keyIndex(key)] = true;
  frame();
  io.KeysDown[keyIndex(key)] = false;
  io.KeyCtrl = false;
  frame();
}

void FrameHarness::wheel(ImVec2 at, float lines) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = at;
  io.MouseWheel = lines;
  frame();
}

void FrameHarness::drag(ImVec2 from, ImVec2 to) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = from;
  io.MouseDown[0] = true;
  // Press at `from`, move to `to` with the button still down, then release there, one frame each,
  // so ImGui sees a drag rather than a click.
  frame();
  io.MousePos = to;
  frame();
  io.MouseDown[0] = false;
  frame();
}

ImU32 FrameHarness::fillColour(ImVec2 min, ImVec2 max, std::initializer_list<ImU32> candidates) const {
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      // Vertices are tested one at a time, so a shape with only some corners inside the box still
      // counts.
      if (v.pos.x < min.x || v.pos.y < min.y || v.pos.x > max.x || v.pos.y > max.y) continue;
      for (ImU32 c : candidates)
        if (v.col == c) return c;
    }
  }
  return 0;
}

std::string FrameHarness::textDrawnIn(ImVec2 min, ImVec2 max) const {
  const Theme& t = *ui_->theme;
  std::string text;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& vtx = data->CmdLists[l]->VtxBuffer;
    // Advances one vertex at a time, since a glyph quad can start at any index in a list shared
    // with other shapes; a match skips the quad's remaining three vertices.
    for (int i = 0; i + 3 < vtx.Size; ++i) {
      // Both the top-left and the bottom-right corner must be in the box, so a glyph cut by the
      // box edge is not read.
      if (!inside(vtx[i].pos, min, max) || !inside(vtx[i + 2].pos, min, max)) continue;
      if (const ImFontGlyph* g = glyphOfQuad(&vtx[i], {t.button, t.body, t.masked})) {
        appendUtf8(text, g->Codepoint);
        i += 3;
      }
    }
  }
  return text;
}

}  // namespace velkor::testing
