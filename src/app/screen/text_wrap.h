// Breaking text into the lines the output panel draws.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace velkor {

// One drawn line: the byte range [begin, end) of the text.
struct VisualLine {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Appends the drawn lines of text[from, size) to `lines`: a new line at every
// "\n", and each such line wrapped at `width` pixels of `font` at `size`
// pixels. `from` must be the start of a line. Chinese runs break between any
// two characters, except that closing punctuation never starts a line.
void wrapText(const ImFont& font, float size, std::string_view text, std::size_t from, float width,
              std::vector<VisualLine>& lines);

}  // namespace velkor
