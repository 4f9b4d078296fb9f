#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/csv_row.h"

namespace velkor {
namespace {

TEST(CsvRow, QuotesWhatASpreadsheetWouldSplitAndDisarmsFormulas) {
  struct Case {
    std::string field;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed"},
      {"", ""},
      {"停止时尚未确认，结果未知", "停止时尚未确认，结果未知"},  // a Chinese comma is no separator
      {"a, b", "\"a, b\""},
      {"say \"no\"", "\"say \"\"no\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"=1+1", "'=1+1"},
      {"+1", "'+1"},
      {"-32000 nonce too low", "'-32000 nonce too low"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"1-2", "1-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::string line = "before\r\n";
    appendCsvRow(line, {"1", c.field, "x"});
    EXPECT_EQ(line, "before\r\n1," + c.written + ",x\r\n");
  }
}

}  // namespace
}  // namespace velkor
