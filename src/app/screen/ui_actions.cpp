#include "app/screen/ui_actions.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "core/stderr_line.h"
#include "wallet/count_parse.h"
#include "wallet/key_check.h"

namespace velkor {
namespace {

// Calls `tick` every `period` on a thread of its own until destroyed. When no
// thread can be started it does nothing: the run goes on without it.
class Ticker {
 public:
  Ticker(std::chrono::milliseconds period, std::function<void()> tick) {
    try {
      thread_ = std::jthread([this, period, tick = std::move(tick)](std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, stop, period, [&stop] { return stop.stop_requested(); })) tick();
      });
    } catch (const std::exception&) {
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // stopped and joined first, before the members it uses
};

// Each new figure costs a frame, which under a software renderer takes CPU from
// the generation itself; two a second are enough to show it moving.
constexpr auto progressPeriod = std::chrono::milliseconds(500);

std::string waitingLine(const std::string& label, std::int64_t done, std::int64_t total) {
  return "正在生成 " + label + " 地址，请稍候... " + std::to_string(done) + "/" + std::to_string(total);
}

void finishGeneration(UI& ui, AppWindow& window, const std::string& label, const Result<std::string>& done) {
  if (done) {
    ui.closeLiveLine(LiveLine::generation, *done);
  } else {
    writeStderrLine("生成 " + label + " 错误： " + done.error().message());
    ui.closeLiveLine(LiveLine::generation, "生成 " + label + " 地址时出错：" + done.error().message());
  }
  ui.stopGenerating();
  window.invalidate();
}

void generationTask(UI& ui, AppWindow& window, const std::string& label, const GenerateFunc& generateFunc,
                    std::int64_t count) {
  WalletProgress progress{0};
  Result<std::string> done;
  {
    std::int64_t shown = 0;
    const Ticker ticker(progressPeriod, [&] {
      const std::int64_t now = progress.load(std::memory_order_relaxed);
      if (now == shown) return;
      shown = now;
      ui.updateLiveLine(LiveLine::generation, waitingLine(label, now, count));
      window.invalidate();
    });
    done = generateFunc(count, progress);
  }
  finishGeneration(ui, window, label, done);
}

GenerateFunc generatorOf(Chain chain) {
  return [chain](std::int64_t count, WalletProgress& progress) { return generateWallets(chain, count, &progress); };
}

}  // namespace

bool refuseWhileGenerating(UI& ui) {
  if (!ui.isGenerating()) return false;
  ui.appendOutput("正在生成钱包，请等待当前生成完成。");
  return true;
}

void generate(UI& ui, AppWindow& window, std::string_view chain, GenerateFunc generateFunc) {
  if (refuseWhileGenerating(ui)) return;
  const auto count = parseCount(ui.countEdit.text);
  if (!count || *count <= 0) {
    ui.report("数量输入有误，请输入大于 0 的整数。");
    return;
  }
  const std::string label(chain);
  ui.openLiveLine(LiveLine::generation, waitingLine(label, 0, *count));
  ui.startGenerating();
  auto started = window.startTask([&ui, &window, label, generateFunc = std::move(generateFunc), count = *count] {
    generationTask(ui, window, label, generateFunc, count);
  });
  if (!started) finishGeneration(ui, window, label, fail(started.error()));
}

void doGenerate(UI& ui, AppWindow& window, Chain chain) {
  generate(ui, window, facts(chain).label, generatorOf(chain));
}

void doTest(UI& ui) {
  if (refuseWhileGenerating(ui)) return;
  ui.report(keyCheckText(ui.testChain, ui.testPrivEdit.text, ui.testAddrEdit.text));
}

}  // namespace velkor
