// The record of one run, kept beside its recipient file so that no money moves
// without it.
//
// While the run goes, the record is an append-only CSV file: before a
// transaction's bytes leave the machine, one row per recipient it pays (the
// outcome "提交中" and the transaction's id); when a recipient's outcome is
// settled, its row again with that outcome. Every row goes to the operating
// system at once, so a killed program loses none, and the disk has every row
// before the transaction a "提交中" row announces is sent, so even a power cut
// leaves the id of each transfer that may have reached the node.
//
// When the run ends, the file is replaced at once by the table of the run:
// one row per recipient in file order. The recipients certainly not paid
// (failed, or never sent) are listed in a second file that loads as the
// recipient file of the next run. Neither file holds a key or an endpoint.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/durable_file.h"
#include "batch/run_outcome.h"
#include "core/error.h"

namespace velkor {

// Where a run's record goes and what its name is made of.
struct RecordPlace {
  std::string recipientFile;  // the run's recipient file (UTF-8); the record goes in its folder
  std::string chainLabel;     // the chain's label, "EVM"
  std::string startTime;      // the run's local start time, "2026-12-15_10-20-33"
};

// The files a run left behind (UTF-8 paths).
struct RecordFiles {
  std::string results;        // the CSV file: the table, or the append-only rows when the table could not be written
  std::string retry;          // the addresses certainly not paid; empty when there are none
  std::vector<Error> errors;  // what could not be written at the end
};

// The output lines that name the files and, when something could not be written, say what.
std::vector<std::string> recordLines(const RecordFiles& files);

// Whether a run's record can be written beside `recipientFile`: a probe file
// is created there, synced and removed. The error says why not.
Result<> checkRecordFolder(const std::string& recipientFile);

class RunRecord final : public RunObserver {
 public:
  // Creates "<name of the recipient file without extension>_<label>_<start
  // time>_结果.csv" beside the recipient file, with a UTF-8 byte-order mark
  // and the header row; when that name, or the name of its retry file
  // ("…_待重发.txt"), is taken, "_2", "_3", … follows the start time. Nothing
  // that exists is ever overwritten. `addresses` is the run's recipient list
  // and must outlive the record; `amount` is what each recipient is sent.
  static Result<std::unique_ptr<RunRecord>> open(const RecordPlace& place, std::span<const std::string> addresses,
                                                 std::string amount);

  // The rows of the transaction's recipients, on the disk before this returns.
  Result<> Submitting(std::span<const std::size_t> positions, const std::string& txId) override;
  // The recipient's row with its outcome. Should it fail to be written, the
  // next Submitting fails, so nothing more is sent without a record.
  void Settled(std::size_t position, const RecipientResult& result) override;

  // Once the run has ended: the table in place of the rows, and the retry file
  // when some recipients failed or were never sent. A recipient whose
  // transaction was announced but never settled is an unknown outcome.
  RecordFiles finish();

 private:
  RunRecord(NewFile file, std::filesystem::path retryPath, std::span<const std::string> addresses, std::string amount);

  Result<> append(const std::string& rows);
  void appendRow(std::string& out, std::size_t position, const RecipientResult& result,
                 std::string_view outcome) const;
  std::string table() const;
  std::string retryList() const;

  NewFile file_;
  std::filesystem::path retryPath_;
  std::span<const std::string> addresses_;
  std::string amount_;
  std::vector<RecipientResult> results_;
  std::vector<std::string> announced_;  // per recipient: the id of the last transaction announced to pay it
  std::optional<Error> broken_;          // the first failed write
  std::string rows_;                     // the rows of the call being written, kept to reuse its memory
};

}  // namespace velkor
