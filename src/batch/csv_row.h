// One line of a CSV file as spreadsheets read it (RFC 4180).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace velkor {

// Appends to `out` the fields joined by commas and ended by CR LF. A field holding a comma, a
// double quote, a CR or an LF is put in double quotes, its quotes doubled.
// A field that a spreadsheet would take for a formula (one starting with
// "=", "+", "-", "@", a tab or a CR: a reason a node wrote, a malformed
// address from the file) is prefixed with "'", so it shows as plain text.
void appendCsvRow(std::string& out, std::initializer_list<std::string_view> fields);

}  // namespace velkor
