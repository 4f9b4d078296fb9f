#include "app/screen/send_control.h"

#include "app/screen/ui_actions.h"
#include "batch/batch_runner.h"
#include "batch/preflight_run.h"
#include "send/send_errors.h"

namespace velkor {
namespace {

constexpr std::string_view preflightWaiting = "正在进行发送前预检，请稍候...";
constexpr std::string_view preflightStopped = "发送前预检已停止，未发送任何交易。";
constexpr std::string_view alreadyRunning = "已有批量发送任务正在运行。";

void runSend(UI& ui, AppWindow& window, const SendTokens& tokens, BatchSendRequest req,
             const SenderMaker& makeSender) {
  const Context& ctx = tokens.stop;
  const ProgressFunc progress = [&ui, &window](const std::string& line) {
    ui.appendOutput(line);
    window.invalidate();
  };
  RecordFiles files;
  const Result<> result =
      RunBatchSend(tokens, std::move(req), progress, makeSender ? makeSender : newTransferSender, &files);
  if (!result) {
    const Error& err = result.error();
    if (err.kind() == ErrorKind::Cancelled && ctx.err().has_value())
      ui.appendOutput("批量发送已停止。");
    else if (isFatalSendError(err))
      ui.appendOutput("批量发送已自动停止：" + err.message());
    else
      ui.appendOutput("批量发送终止：" + err.message());
  }
  // The run's result file and retry file, however it ended.
  for (const std::string& line : recordLines(files)) ui.appendOutput(line);
}

// The preflight, whose text takes the place of the waiting line; then, unless
// the balance is short or Stop came first, the run.
void sendTask(UI& ui, AppWindow& window, const SendTokens& tokens, const BatchSendRequest& req,
              const SenderMaker& makeSender) {
  const Context& ctx = tokens.stop;
  auto summary = makeSender ? buildPreflightSummary(ctx, req, makeSender) : buildPreflightSummary(ctx, req);
  if (ctx.err()) {
    ui.closeLiveLine(LiveLine::preflight, preflightStopped);
  } else if (!summary) {
    ui.closeLiveLine(LiveLine::preflight, "发送前预检失败：" + summary.error().message());
  } else {
    ui.closeLiveLine(LiveLine::preflight, summary->text);
    if (summary->enough) {
      ui.preflightPassed();
      ui.appendOutput("批量发送任务已启动。真实链上交易不可撤销，请确认私钥、接收地址文件和数量无误。");
      window.invalidate();
      runSend(ui, window, tokens, req, makeSender);
    }
  }
  ui.stopSending();
  window.invalidate();
}

}  // namespace

void doBatchSend(UI& ui, AppWindow& window, const SenderMaker& makeSender) {
  if (refuseWhileGenerating(ui)) {
    window.invalidate();
    return;
  }
  // A first Stop ends the sending; a second ends the wait for what is out.
  auto [abandon, giveUp] = Context::withCancel(Context::background());
  auto [ctx, cancel] = Context::withCancel(abandon);
  if (!ui.startSending(cancel, giveUp)) {
    giveUp();
    ui.appendOutput(alreadyRunning);
    window.invalidate();
    return;
  }
  BatchSendRequest req;
  req.Chain = ui.sendChain;
  req.RPCURL = ui.sendRpcEdit().text;  // as typed: the factory applies the endpoint rule
  req.PrivateKey = ui.sendPrivEdit.text;
  req.AddressFile = ui.sendFileEdit.text;
  req.Amount = ui.sendAmountEdit.text;
  req.SuiObjectID = ui.sendSuiObjectEdit.text;
  ui.openLiveLine(LiveLine::preflight, preflightWaiting);
  window.invalidate();
  auto started = window.startTask([&ui, &window, tokens = SendTokens{ctx, abandon}, req = std::move(req), makeSender] {
    sendTask(ui, window, tokens, req, makeSender);
  });
  if (!started) {
    giveUp();
    ui.closeLiveLine(LiveLine::preflight, "批量发送任务启动失败：" + started.error().message());
    ui.stopSending();
    window.invalidate();
  }
}

void doStopSend(UI& ui, AppWindow& window) {
  switch (ui.cancelSending("正在停止发送，当前交易返回后将不再继续后续地址。",
                          "再次停止：不再等待已发出交易的结果，尚未确认的交易记为结果未知。")) {
    case SendPhase::idle:
      ui.appendOutput("当前没有正在运行的批量发送任务。");
      break;
    case SendPhase::preflight:
      break;  // the task replaces its waiting line with preflightStopped as soon as the request ends
    case SendPhase::running:
      break;  // its notice went in before the cancel
  }
  window.invalidate();
}

}  // namespace velkor
