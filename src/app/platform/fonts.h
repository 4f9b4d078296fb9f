// The three fonts of the theme, built into ImGui's font atlas from system
// fonts: body text, button captions and the masked key editors.
#pragma once

#include <imgui.h>

#include <memory>

#include "app/platform/mapped_file.h"
#include "core/error.h"

namespace velkor {

class Fonts {
 public:
  // Finds a Chinese system font (and a Latin one for the mask bullet), adds the
  // three fonts at `scale` pixels per dp to `atlas` and builds it.
  static Result<std::unique_ptr<Fonts>> load(ImFontAtlas& atlas, float scale);

  ImFont* body = nullptr;
  ImFont* button = nullptr;
  ImFont* masked = nullptr;

 private:
  Fonts() = default;
  // The atlas reads the font files and glyph ranges in place; both live as
  // long as this object.
  std::unique_ptr<MappedFile> chinese_, latin_;
  ImVector<ImWchar> bodyRanges_, buttonRanges_, maskedRanges_;
};

}  // namespace velkor
