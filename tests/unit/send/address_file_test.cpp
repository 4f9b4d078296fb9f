#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "send/address_file.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

class AddressFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("velkor_addr_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  fs::path dir_;
};

TEST_F(AddressFile, ContentTable) {
  const struct {
    std::string name;
    std::string bytes;
    List want;
  } cases[] = {
      {"mixed separators and CRLF", "a1,a2;a3\r\nb1 b2\tb3", {"a1", "a2", "a3", "b1", "b2", "b3"}},
      {"runs of separators", ",,;\r\n\r\n a \t\t,;b;;\n", {"a", "b"}},
      {"case makes a different address", "0xAbC1\n0xAbC1\n0XABC1\n", {"0xAbC1", "0XABC1"}},
      {"first occurrence order", "b a b c a c", {"b", "a", "c"}},
      {"comment per token", "#a1 a2\n", {"a2"}},
      {"lone hash", "# a3\n", {"a3"}},
      {"comment words", "#note: pay these\nx", {"pay", "these", "x"}},
      {"hash inside a token", "a#b", {"a#b"}},
      {"empty file", "", {}},
      {"separators only", " \t\r\n,;\n", {}},
      {"comments only", "#a\n#b,#c;#\n", {}},
      {"leading BOM dropped", "\xEF\xBB\xBF" "addr1\naddr2", {"addr1", "addr2"}},
      {"leading BOM, then a comment", "\xEF\xBB\xBF#addr1 addr2\n", {"addr2"}},
      {"leading BOM, then a separator", "\xEF\xBB\xBF" "\r\naddr1", {"addr1"}},
      {"BOM of a file holding nothing else", "\xEF\xBB\xBF", {}},
      {"only the first BOM goes", "\xEF\xBB\xBF\xEF\xBB\xBF" "a1", {"\xEF\xBB\xBF" "a1"}},
      {"a BOM further on stays", "a1\n\xEF\xBB\xBF" "a2", {"a1", "\xEF\xBB\xBF" "a2"}},
      {"half a BOM stays", "\xEF\xBB" "a1", {"\xEF\xBB" "a1"}},
      {"ideographic spaces trimmed", "\u3000addr\u3000\n\u3000\u3000\nx", {"addr", "x"}},
      {"full-width comma joins", "a\uFF0Cb", {"a\uFF0Cb"}},
      {"full-width semicolon joins", "a\uFF1Bb", {"a\uFF1Bb"}},
      {"no-break space, vertical tab, form feed inside", "a\u00A0b c\vd e\ff", {"a\u00A0b", "c\vd", "e\ff"}},
      {"white space at token ends trimmed", "\va\f \u00A0b\u2003", {"a", "b"}},
      {"trimmed token then comment test", "\u3000#c d", {"d"}},
      {"trimmed tokens deduplicated", "a \u3000a\u3000", {"a"}},
      {"invalid UTF-8 kept", "a\xFF\xFE" "b\n\xC0", {"a\xFF\xFE" "b", "\xC0"}},
      {"NUL byte kept", std::string("a\0b", 3), {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = loadAddressFile(write("list.txt", c.bytes));
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(*got, c.want);
  }
}

TEST_F(AddressFile, ManyDistinctAndRepeated) {
  std::string bytes;
  List want;
  for (int i = 0; i < 5000; ++i) want.push_back("addr" + std::to_string(i * 7919 % 5000));
  for (const auto& a : want) bytes += a + "\n";
  for (auto it = want.rbegin(); it != want.rend(); ++it) bytes += "#c " + *it + ",";
  auto got = loadAddressFile(write("many.txt", bytes));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, want);
}

TEST_F(AddressFile, PathIsTrimmed) {
  const std::string path = write("padded.txt", "x\ny");
  auto got = loadAddressFile("  \t" + path + " \u3000\n");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, (List{"x", "y"}));
}

TEST_F(AddressFile, PathErrors) {
  for (const std::string path : {"", "   ", "\u3000\t\n"}) {
    auto got = loadAddressFile(path);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "请填写接收地址 txt 文件路径");
    EXPECT_EQ(got.error().cause(), nullptr);
  }
  const struct {
    std::string path;
    std::string system;
  } unreadable[] = {
      {(dir_ / "missing.txt").string(), "No such file or directory"},
      {dir_.string(), "Is a directory"},
      {(dir_ / "missing" / "x.txt").string(), "No such file or directory"},
  };
  for (const auto& c : unreadable) {
    SCOPED_TRACE(c.path);
    auto got = loadAddressFile(c.path);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "读取接收地址文件失败: " + c.system);
    ASSERT_NE(got.error().cause(), nullptr);
    EXPECT_EQ(got.error().cause()->message(), c.system);
  }
}

// What the reader must refuse before reading a byte: a FIFO (opening one for
// reading would wait for a writer that never comes), a device that never
// ends, and a file over 1 GiB (sparse here, so it costs no disk).
TEST_F(AddressFile, RefusesPipesDevicesAndHugeFilesBeforeReading) {
  const fs::path fifo = dir_ / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = dir_ / "huge.txt";
  std::ofstream(huge, std::ios::binary) << "0xabc\n";
  fs::resize_file(huge, (std::uintmax_t{1} << 30) + 1);
  const std::string notRegular = "不是普通文件（管道、设备等不能作为接收地址文件）";
  const struct {
    std::string path;
    std::string cause;
  } cases[] = {
      {fifo.string(), notRegular},
      {"/dev/zero", notRegular},
      {huge.string(), "文件大于 1 GiB，不能作为接收地址文件"},
  };

  // Should the reader ever wait on the FIFO, this opens its writing end
  // after a while, so the test fails instead of hanging.
  std::mutex m;
  std::condition_variable cv;
  bool done = false, rescued = false;
  std::thread rescue([&] {
    std::unique_lock lock(m);
    if (cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
    rescued = true;
    lock.unlock();
    if (const int fd = ::open(fifo.c_str(), O_WRONLY); fd >= 0) ::close(fd);
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = loadAddressFile(c.path);
    EXPECT_FALSE(got.has_value());  // not ASSERT: the rescue thread must be joined
    if (!got) EXPECT_EQ(got.error().message(), "读取接收地址文件失败: " + c.cause);
  }
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_one();
  rescue.join();
  EXPECT_FALSE(rescued) << "the reader waited for a writer on the FIFO";
}

}  // namespace
}  // namespace velkor
