#include "app/ui_actions.h"

#include <string>

#include "core/stderr_line.h"
#include "wallet/count_parse.h"
#include "wallet/wallet_generate.h"
#include "wallet/key_check.h"

namespace velkor {

void generate(UI& ui, std::string_view chain, const GenerateFunc& generateFunc) {
  const auto count = parseCount(ui.countEdit.text);
  if (!count || *count <= 0) {
    ui.setOutput("数量输入有误，请输入大于 0 的整数。");
    return;
  }
  const std::string label(chain);
  ui.setOutput("正在生成 " + label + " 地址，请稍候...");
  auto done = generateFunc(*count);
  if (!done) {
    writeStderrLine("生成 " + label + " 错误： " + done.error().message());
    ui.setOutput("生成 " + label + " 地址时出错：" + done.error().message());
    return;
  }
  ui.setOutput(std::move(*done));
}

void doEvm(UI& ui) { generate(ui, "EVM", generateEvm); }
void doSol(UI& ui) { generate(ui, "Sol", generateSol); }
void doSui(UI& ui) { generate(ui, "SUI", generateSui); }
void doAptos(UI& ui) { generate(ui, "APTOS", generateAptos); }

void doTest(UI& ui) { ui.setOutput(keyCheckText(ui.testChain, ui.testPrivEdit.text, ui.testAddrEdit.text)); }

}  // namespace velkor
