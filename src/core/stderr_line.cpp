#include "core/stderr_line.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace velkor {

std::string localTimeText(const char* format) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[64];
  const std::size_t n = std::strftime(stamp, sizeof stamp, format, &local);
  return std::string(stamp, n);
}

std::string timestampedLine(std::string_view message) {
  std::string line = localTimeText("%Y/%m/%d %H:%M:%S ");
  line.append(message);
  return line;
}

void writeStderrLine(std::string_view message) {
  const std::string line = timestampedLine(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace velkor
