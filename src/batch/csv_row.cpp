#include "batch/csv_row.h"

namespace velkor {
namespace {

bool needsQuotes(std::string_view field) {
  for (const char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

bool looksLikeFormula(std::string_view field) {
  if (field.empty()) return false;
  const char c = field.front();
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

void appendField(std::string& line, std::string_view field) {
  const bool quoted = needsQuotes(field);
  if (quoted) line.push_back('"');
  if (looksLikeFormula(field)) line.push_back('\'');
  if (!quoted) {
    line.append(field);
    return;
  }
  for (std::size_t from = 0;;) {
    const std::size_t quote = field.find('"', from);
    line.append(field.substr(from, quote - from));
    if (quote == std::string_view::npos) break;
    line.append("\"\"");
    from = quote + 1;
  }
  line.push_back('"');
}

}  // namespace

void appendCsvRow(std::string& out, std::initializer_list<std::string_view> fields) {
  std::size_t size = fields.size() + 2;
  for (const std::string_view field : fields) size += field.size() + 3;
  out.reserve(out.size() + size);
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) out.push_back(',');
    first = false;
    appendField(out, field);
  }
  out += "\r\n";
}

}  // namespace velkor
