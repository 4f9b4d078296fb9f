#include "app/send_control.h"

#include <thread>

#include "batch/batch_runner.h"
#include "batch/preflight_run.h"
#include "send/send_errors.h"

namespace velkor {
namespace {

void sendTask(UI& ui, AppWindow& window, Context ctx, BatchSendRequest req, SenderMaker makeSender) {
  const ProgressFunc progress = [&ui, &window](const std::string& line) {
    ui.appendOutput(line);
    window.invalidate();
  };
  const Result<> result = makeSender ? RunBatchSend(ctx, std::move(req), progress, makeSender)
                                     : RunBatchSend(ctx, std::move(req), progress);
  if (!result) {
    const Error& err = result.error();
    if (err.kind() == ErrorKind::Cancelled && ctx.err().has_value())
      ui.appendOutput("批量发送已停止。");
    else if (isFatalSendError(err))
      ui.appendOutput("批量发送已自动停止：" + err.message());
    else
      ui.appendOutput("批量发送终止：" + err.message());
  }
  ui.stopSending();
  window.invalidate();
}

}  // namespace

void doBatchSend(UI& ui, AppWindow& window, const SenderMaker& makeSender) {
  BatchSendRequest req;
  req.Chain = ui.sendChain;
  req.RPCURL = DefaultRPCURL(ui.sendChain);
  req.PrivateKey = ui.sendPrivEdit.text;
  req.AddressFile = ui.sendFileEdit.text;
  req.Amount = ui.sendAmountEdit.text;
  req.SuiObjectID = ui.sendSuiObjectEdit.text;

  const Context background = Context::background();
  auto summary = makeSender ? buildPreflightSummary(background, req, makeSender)
                            : buildPreflightSummary(background, req);
  if (!summary) {
    ui.setOutput("发送前预检失败：" + summary.error().message());
    window.invalidate();
    return;
  }
  const bool insufficient = summary->find("余额充足: 否") != std::string::npos;
  ui.setOutput(std::move(*summary));
  if (insufficient) {
    window.invalidate();
    return;
  }
  auto [ctx, cancel] = Context::withCancel(background);
  if (!ui.startSending(cancel)) {
    cancel();
    ui.appendOutput("已有批量发送任务正在运行。");
    return;
  }
  ui.appendOutput("批量发送任务已启动。真实链上交易不可撤销，请确认私钥、接收地址文件和数量无误。");
  window.invalidate();
  std::thread(sendTask, std::ref(ui), std::ref(window), ctx, req, makeSender).detach();
}

void doStopSend(UI& ui, AppWindow& window) {
  if (ui.cancelSending())
    ui.appendOutput("正在停止发送，当前交易返回后将不再继续后续地址。");
  else
    ui.appendOutput("当前没有正在运行的批量发送任务。");
  window.invalidate();
}

}  // namespace velkor
