#include "batch/run_record.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "batch/csv_row.h"
#include "core/text.h"
#include "core/utf8_path.h"
#include "wallet/owner_only_fs.h"

namespace velkor {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// Numbered names tried after the first, when names are taken.
constexpr int nameTries = 1000;

void appendHeader(std::string& out) { appendCsvRow(out, {"序号", "地址", "数量", "结果", "交易ID", "原因"}); }

std::string_view outcomeText(RecipientOutcome outcome) {
  switch (outcome) {
    case RecipientOutcome::Paid: return "成功";
    case RecipientOutcome::Failed: return "失败";
    case RecipientOutcome::Unknown: return "未知";
    case RecipientOutcome::NotSent: return "未发送";
  }
  return "未知";
}

// The outcome of a transaction announced and not yet settled.
constexpr std::string_view submittedText = "提交中";

bool certainlyUnpaid(RecipientOutcome outcome) {
  return outcome == RecipientOutcome::Failed || outcome == RecipientOutcome::NotSent;
}

fs::path recipientPath(const std::string& recipientFile) { return pathFromUtf8(trimSpace(recipientFile)); }

bool nameTaken(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Creates a probe file in `folder` under a free name, writes and syncs a few
// bytes, and removes it.
Result<> probeFolder(const fs::path& folder) {
  for (int n = 1; n <= nameTries; ++n) {
    const fs::path probe = folder / pathFromUtf8("velkor_写入检查_" + std::to_string(n) + ".tmp");
    auto created = NewFile::create(probe);
    if (!created) return fail(created.error());
    if (!*created) continue;
    Result<> written = (*created)->write(byteOrderMark);
    if (written) written = (*created)->sync();
    if (auto closed = (*created)->close(); written && !closed) written = closed;
    std::error_code ec;
    fs::remove(probe, ec);
    if (written && ec) written = fail(fileSystemError("remove", probe, ec));
    return written;
  }
  return fail(fileSystemError("open", folder / pathFromUtf8("velkor_写入检查_1.tmp"),
                              std::make_error_code(std::errc::file_exists)));
}

}  // namespace

std::vector<std::string> recordLines(const RecordFiles& files) {
  std::vector<std::string> lines;
  if (!files.results.empty()) lines.push_back("发送结果已保存：" + files.results);
  if (!files.retry.empty()) {
    lines.push_back("失败和未发送的地址已保存：" + files.retry + "（可选作下次发送的接收地址文件）");
  }
  for (const Error& err : files.errors) lines.push_back("发送结果文件写入失败：" + err.message());
  return lines;
}

Result<> checkRecordFolder(const std::string& recipientFile) {
  if (auto probed = probeFolder(recipientPath(recipientFile).parent_path()); !probed) {
    return fail(wrap("接收地址文件所在的文件夹不能写入发送结果文件", probed.error()));
  }
  return {};
}

Result<std::unique_ptr<RunRecord>> RunRecord::open(const RecordPlace& place, std::span<const std::string> addresses,
                                                   std::string amount) {
  const fs::path recipients = recipientPath(place.recipientFile);
  const fs::path folder = recipients.parent_path();
  const std::string base = utf8FromPath(recipients.stem()) + "_" + place.chainLabel + "_" + place.startTime;
  for (int n = 1; n <= nameTries; ++n) {
    const std::string name = n == 1 ? base : base + "_" + std::to_string(n);
    const fs::path retry = folder / pathFromUtf8(name + "_待重发.txt");
    if (nameTaken(retry)) continue;
    auto created = NewFile::create(folder / pathFromUtf8(name + "_结果.csv"));
    if (!created) return fail(created.error());
    if (!*created) continue;
    std::unique_ptr<RunRecord> record(new RunRecord(std::move(**created), retry, addresses, std::move(amount)));
    std::string start(byteOrderMark);
    appendHeader(start);
    if (auto started = record->append(start); !started) {
      (void)record->file_.close();
      std::error_code ignored;
      fs::remove(record->file_.path(), ignored);  // a file of ours that holds no record
      return fail(started.error());
    }
    return record;
  }
  return fail(fileSystemError("open", folder / pathFromUtf8(base + "_结果.csv"),
                              std::make_error_code(std::errc::file_exists)));
}

RunRecord::RunRecord(NewFile file, fs::path retryPath, std::span<const std::string> addresses, std::string amount)
    : file_(std::move(file)),
      retryPath_(std::move(retryPath)),
      addresses_(addresses),
      amount_(std::move(amount)),
      results_(addresses.size()),
      announced_(addresses.size()) {}

Result<> RunRecord::Submitting(std::span<const std::size_t> positions, const std::string& txId) {
  rows_.clear();
  for (const std::size_t p : positions) appendRow(rows_, p, {RecipientOutcome::Unknown, txId, ""}, submittedText);
  if (auto written = append(rows_); !written) return written;  // the engine sends nothing of it
  for (const std::size_t p : positions) announced_[p] = txId;
  return {};
}

void RunRecord::Settled(std::size_t position, const RecipientResult& result) {
  results_[position] = result;
  if (broken_) return;
  rows_.clear();
  appendRow(rows_, position, result, outcomeText(result.outcome));
  if (auto written = file_.write(rows_); !written) broken_ = written.error();
}

// Written, then synced, so that the disk holds the rows, and every row before
// them, when this returns.
Result<> RunRecord::append(const std::string& rows) {
  if (broken_) return fail(*broken_);
  Result<> done = file_.write(rows);
  if (done) done = file_.sync();
  if (!done) broken_ = done.error();
  return done;
}

void RunRecord::appendRow(std::string& out, std::size_t position, const RecipientResult& result,
                          std::string_view outcome) const {
  appendCsvRow(out, {std::to_string(position + 1), addresses_[position], amount_, outcome, result.txId, result.reason});
}

RecordFiles RunRecord::finish() {
  // Announced and never settled: the transfer may have happened.
  for (std::size_t p = 0; p < results_.size(); ++p) {
    if (results_[p].outcome == RecipientOutcome::NotSent && !announced_[p].empty()) {
      results_[p] = {RecipientOutcome::Unknown, announced_[p], "已提交，运行结束时仍无结果"};
    }
  }
  RecordFiles files;
  files.results = utf8FromPath(file_.path());
  // Closed first: on Windows an open file cannot be renamed over.
  (void)file_.close();
  if (auto replaced = replaceFile(file_.path(), table()); !replaced) {
    files.errors.push_back(wrap("发送结果表未能写入，文件中保留逐笔记录", replaced.error()));
  }
  const std::string retry = retryList();
  if (retry.empty()) return files;
  auto written = writeNewFile(retryPath_, retry);
  if (written && *written) {
    files.retry = utf8FromPath(retryPath_);
  } else {
    const Error err = written ? fileSystemError("open", retryPath_, std::make_error_code(std::errc::file_exists))
                              : written.error();
    files.errors.push_back(wrap("待重发地址文件未能写入", err));
  }
  return files;
}

std::string RunRecord::table() const {
  std::string text(byteOrderMark);
  appendHeader(text);
  for (std::size_t p = 0; p < results_.size(); ++p) appendRow(text, p, results_[p], outcomeText(results_[p].outcome));
  return text;
}

std::string RunRecord::retryList() const {
  std::string text;
  for (std::size_t p = 0; p < results_.size(); ++p) {
    if (certainlyUnpaid(results_[p].outcome)) text.append(addresses_[p]).push_back('\n');
  }
  return text;
}

}  // namespace velkor
