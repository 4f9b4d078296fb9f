// The output panel under a long batch-send log: the CPU cost of one frame
// that draws a 100,000-line log (layout and draw lists; the GPU submit is not
// included), of a frame right after a new line, and of appendOutput on that
// log next to the cost of copying the whole log once (what a copying append
// would pay per line).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/platform/fonts.h"
#include "app/screen/ui.h"
#include "app/screen/ui_frame.h"

namespace velkor {
namespace {

constexpr int logLines = 100000;

class NoWindow final : public AppWindow {
 public:
  void invalidate() override {}
};

std::string longLog() {
  std::string s;
  for (int i = 0; i < logLines; ++i) {
    if (i > 0) s += '\n';
    s += "第 " + std::to_string(i) + " 个地址发送成功 0x0123456789abcdef0123456789abcdef01234567";
  }
  return s;
}

// An ImGui context with the real fonts and a UI whose log holds 100,000 lines.
struct Screen {
  Screen() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(780, 760);
    io.DeltaTime = 1.0f / 60.0f;
    auto f = Fonts::load(*io.Fonts, 1.0f);
    if (!f) throw std::runtime_error(f.error().message());
    fonts = std::move(*f);
    auto theme = std::make_shared<Theme>();
    theme->body = fonts->body;
    theme->button = fonts->button;
    theme->masked = fonts->masked;
    applyTheme(*theme, ImGui::GetStyle());
    ui = std::make_unique<UI>(theme);
    actions = clickActions(*ui, window);
    ui->setOutput(longLog());
    draw();  // wraps the whole log once
  }
  ~Screen() { ImGui::DestroyContext(); }
  void draw() {
    ImGui::NewFrame();
    frame(*ui, actions);
    ImGui::Render();
  }
  std::unique_ptr<Fonts> fonts;
  std::unique_ptr<UI> ui;
  NoWindow window;
  ClickActions actions;
};

void BM_FrameOf100kLineLog(benchmark::State& state) {
  Screen s;
  for (auto _ : state) s.draw();
  state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
}
BENCHMARK(BM_FrameOf100kLineLog)->Unit(benchmark::kMillisecond);

void BM_AppendThenFrameOf100kLineLog(benchmark::State& state) {
  Screen s;
  int i = 0;
  for (auto _ : state) {
    s.ui->appendOutput("第 " + std::to_string(i++) + " 批 提交中");
    s.draw();
  }
}
BENCHMARK(BM_AppendThenFrameOf100kLineLog)->Unit(benchmark::kMillisecond);

void BM_AppendOutputOn100kLineLog(benchmark::State& state) {
  UI ui(nullptr);
  ui.setOutput(longLog());
  const std::string line = "0x0123456789abcdef0123456789abcdef01234567 发送成功";
  for (auto _ : state) ui.appendOutput(line);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendOutputOn100kLineLog);

// The floor a copying append could never beat: one copy of the whole log.
void BM_CopyOf100kLineLog(benchmark::State& state) {
  const std::string log = longLog();
  for (auto _ : state) {
    std::string copy = log;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_CopyOf100kLineLog);

}  // namespace
}  // namespace velkor

BENCHMARK_MAIN();
