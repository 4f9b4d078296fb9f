#pragma once

#include <string>
#include <string_view>

namespace velkor {

// The current local time written by strftime `format`.
std::string localTimeText(const char* format);

// "YYYY/MM/DD HH:MM:SS " in local time, followed by `message`.
std::string timestampedLine(std::string_view message);

// Writes timestampedLine(message) and a line feed to the standard error stream.
void writeStderrLine(std::string_view message);

}  // namespace velkor
