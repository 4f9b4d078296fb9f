// A single-line text editor's state: its text and its fixed settings.
#pragma once

#include <imgui.h>

#include <string>

namespace velkor {

struct Editor {
  std::string text;
  bool submitOnEnter = false;  // Enter ends editing instead of being ignored
  bool readOnly = false;
  bool masked = false;  // every character drawn as "•"

  // Where the editor was drawn last (screen pixels).
  ImVec2 rectMin, rectMax;
};

}  // namespace velkor
