// The output log's set and append rules, and the incremental read the output
// panel uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/screen/ui.h"

namespace velkor::testing {
namespace {

// `before` is set with setOutput, `line` is appended to it, and `after` is the log expected
// afterwards.
struct AppendCase {
  const char* name;
  std::string before;
  std::string line;
  std::string after;
};

TEST(OutputLog, AppendRules) {
  const std::string placeholder(outputPlaceholder);
  // Blank means only white space, counting U+3000 and U+00A0; a log that only starts with the
  // placeholder, or has a byte order mark, is kept.
  const std::vector<AppendCase> cases = {
      {"placeholder is replaced", placeholder, "第一行", "第一行"},
      {"empty log is replaced", "", "a", "a"},
      {"white-space log is replaced", " \t\n\u3000\u00a0", "a", "a"},
      {"text that begins with the placeholder is kept", placeholder + "x", "a", placeholder + "x\na"},
      {"placeholder with trailing space is other text", placeholder + " ", "a", placeholder + " \na"},
      {"line added after one line feed, untrimmed", "head", "  a  ", "head\n  a  "},
      {"line with its own line breaks kept whole", "head", "b\nc", "head\nb\nc"},
      {"empty line still adds a line feed", "head", "", "head\n"},
      {"a log starting with a BOM is not blank", "\ufeff", "a", "\ufeff\na"},
  };
  for (const AppendCase& c : cases) {
    // A fresh UI per case, so no earlier case's log reaches the next.
    UI ui(nullptr);
    ui.setOutput(c.before);
    ui.appendOutput(c.line);
    EXPECT_EQ(ui.outputText(), c.after) << c.name;
  }
}

TEST(OutputLog, StartsWithThePlaceholderAndSetReplacesEverything) {
  UI ui(nullptr);
  EXPECT_EQ(ui.outputText(), outputPlaceholder);
  ui.appendOutput("progress 1");
  ui.appendOutput("progress 2");
  // Replaces the placeholder and both progress lines; only the append after it joins it.
  ui.setOutput("new report");
  ui.appendOutput("later");
  EXPECT_EQ(ui.outputText(), "new report\nlater");
}

TEST(OutputLog, ReaderCopiesOnlyWhatChanged) {
  UI ui(nullptr);
  OutputCursor cursor;
  std::string seen = "stale";
  // A fresh cursor reads the whole log as Replaced and drops whatever `seen` held.
  EXPECT_EQ(ui.readOutput(cursor, seen), OutputChange::Replaced);
  EXPECT_EQ(seen, outputPlaceholder);
  // No change since the last read gives None and leaves `seen` as it was.
  EXPECT_EQ(ui.readOutput(cursor, seen), OutputChange::None);

  ui.appendOutput("first");  // replaces the placeholder
  EXPECT_EQ(ui.readOutput(cursor, seen), OutputChange::Replaced);
  EXPECT_EQ(seen, "first");
  ui.appendOutput("second");
  ui.appendOutput("third");
  // Two appends since the last read arrive together as one Appended change.
  EXPECT_EQ(ui.readOutput(cursor, seen), OutputChange::Appended);
  EXPECT_EQ(seen, "first\nsecond\nthird");

  // Same text up to the last byte but set anew: the reader must still say Replaced, so it tracks
  // more than a shared prefix.
  ui.setOutput("first\nsecond\nthird!");  // same prefix, but a new report
  EXPECT_EQ(ui.readOutput(cursor, seen), OutputChange::Replaced);
  EXPECT_EQ(seen, "first\nsecond\nthird!");
}

TEST(OutputLog, AppendsFromManyThreadsAreNeverLost) {
  UI ui(nullptr);
  ui.setOutput("start");
  constexpr int threads = 4, lines = 2000;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&ui, t] {
      for (int i = 0; i < lines; ++i) ui.appendOutput("t" + std::to_string(t) + " " + std::to_string(i));
    });
  OutputCursor cursor;
  std::string seen;
  // These reads run while the workers append, so appends can land between the reader's steps.
  for (int i = 0; i < 200; ++i) ui.readOutput(cursor, seen);  // reads race with the appends
  for (std::thread& w : workers) w.join();
  ui.readOutput(cursor, seen);
  EXPECT_EQ(seen, ui.outputText());
  // "start" has no line feed, so each appended line adds exactly one: 4 × 2000 = 8000.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), threads * lines);
}

// The waiting lines of a send's preflight and of a generation, rewritten in
// place while other lines come and go around them.
TEST(OutputLog, LiveLinesAreRewrittenInPlaceAndReportsGoBelowASeparator) {
  const std::string sep = "------------------------------";
  UI ui(nullptr);
  OutputCursor cursor;
  std::string seen;
  ui.report("key check alone");
  EXPECT_EQ(ui.outputText(), "key check alone") << "no task runs: a report replaces the log";

  // With a send running, later reports go below a separator instead of replacing the log.
  ASSERT_TRUE(ui.startSending([] {}));
  ui.openLiveLine(LiveLine::preflight, "preflight…");
  ui.appendOutput("refused send");
  ASSERT_TRUE(ui.startGenerating());
  ui.openLiveLine(LiveLine::generation, "gen 0/9");
  ui.report("key check");
  // Each open live line and the report each follow a separator; the refused send line follows the
  // preflight line directly.
  EXPECT_EQ(ui.outputText(), "preflight…\nrefused send\n" + sep + "\ngen 0/9\n" + sep + "\nkey check");

  ui.readOutput(cursor, seen);
  // Two lines in place of one shift everything after it; the generation line must still be found
  // and rewritten.
  ui.closeLiveLine(LiveLine::preflight, "summary\nline two");  // longer: the generation line moves
  ui.updateLiveLine(LiveLine::generation, "gen 4/9");
  ui.appendOutput("run line");
  ui.closeLiveLine(LiveLine::generation, "gen done");
  const std::string expected =
      "summary\nline two\nrefused send\n" + sep + "\ngen done\n" + sep + "\nkey check\nrun line";
  EXPECT_EQ(ui.outputText(), expected);
  // Edits in place changed earlier text, so the reader has to copy the whole log again.
  EXPECT_EQ(ui.readOutput(cursor, seen), OutputChange::Replaced) << "an edit in place is no mere append";
  EXPECT_EQ(seen, expected);

  // A closed line is no longer live: a later line goes below a separator.
  ui.updateLiveLine(LiveLine::generation, "gen again");
  // An update after closing opens a new line at the end below a separator instead of rewriting
  // "gen done".
  EXPECT_EQ(ui.outputText(), expected + "\n" + sep + "\ngen again");
  ui.stopGenerating();
  ui.stopSending();
  ui.report("idle again");
  // With no task running, a report replaces the whole log once again.
  EXPECT_EQ(ui.outputText(), "idle again");
}

}  // namespace
}  // namespace velkor::testing
