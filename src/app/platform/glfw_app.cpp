#include "app/platform/glfw_app.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "app/platform/fonts.h"
#include "app/platform/input_queue.h"
#include "app/screen/ui.h"
#include "app/screen/ui_frame.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

namespace velkor {
namespace {

// Frames drawn after the last replayed input: ImGui shows some of what an
// input changed (hover, an editor's activation) one frame later.
constexpr int framesAfterInput = 2;

std::atomic<bool> inputSeen{false};
std::string lastGlfwError;

void onGlfwError(int code, const char* description) {
  lastGlfwError = "GLFW error " + std::to_string(code) + ": " + (description ? description : "");
}

Error glfwFailure(const char* what) {
  return Error(std::string(what) + (lastGlfwError.empty() ? "" : ": " + lastGlfwError));
}

// The window's callbacks record input into the frame loop's queue (the window's
// user pointer); the ImGui backend installs none of its own.
void record(GLFWwindow* window, const InputEvent& e) {
  static_cast<InputQueue*>(glfwGetWindowUserPointer(window))->push(e.at(glfwGetTime()));
  inputSeen = true;
}

// The modifier keys held once a key event is done: GLFW reports those held
// before it.
ImGuiKeyModFlags modsAfter(int key, int action, int mods) {
  int own = 0;
  switch (key) {
    case GLFW_KEY_LEFT_CONTROL: case GLFW_KEY_RIGHT_CONTROL: own = GLFW_MOD_CONTROL; break;
    case GLFW_KEY_LEFT_SHIFT: case GLFW_KEY_RIGHT_SHIFT: own = GLFW_MOD_SHIFT; break;
    case GLFW_KEY_LEFT_ALT: case GLFW_KEY_RIGHT_ALT: own = GLFW_MOD_ALT; break;
    case GLFW_KEY_LEFT_SUPER: case GLFW_KEY_RIGHT_SUPER: own = GLFW_MOD_SUPER; break;
    default: break;
  }
  mods = action == GLFW_RELEASE ? (mods & ~own) : (mods | own);
  ImGuiKeyModFlags out = ImGuiKeyModFlags_None;
  if (mods & GLFW_MOD_CONTROL) out |= ImGuiKeyModFlags_Ctrl;
  if (mods & GLFW_MOD_SHIFT) out |= ImGuiKeyModFlags_Shift;
  if (mods & GLFW_MOD_ALT) out |= ImGuiKeyModFlags_Alt;
  if (mods & GLFW_MOD_SUPER) out |= ImGuiKeyModFlags_Super;
  return out;
}

void onCursorPos(GLFWwindow* w, double x, double y) {
  record(w, InputEvent::cursorAt(static_cast<float>(x), static_cast<float>(y)));
}
// Entering is followed by the position it entered at.
void onCursorEnter(GLFWwindow* w, int entered) {
  if (!entered) record(w, InputEvent::leave());
}
void onMouseButton(GLFWwindow* w, int button, int action, int) {
  record(w, InputEvent::button(button, action == GLFW_PRESS));
}
void onScroll(GLFWwindow* w, double dx, double dy) {
  record(w, InputEvent::scroll(static_cast<float>(dx), static_cast<float>(dy)));
}
void onKey(GLFWwindow* w, int key, int, int action, int mods) {
  if (key == GLFW_KEY_UNKNOWN) return;
  if (action == GLFW_REPEAT) {  // ImGui repeats a held key itself, in the frames this asks for
    inputSeen = true;
    return;
  }
  record(w, InputEvent::key(key, action == GLFW_PRESS, modsAfter(key, action, mods)));
}
void onChar(GLFWwindow* w, unsigned int c) { record(w, InputEvent::character(c)); }
void onFocus(GLFWwindow* w, int focused) { record(w, InputEvent::focus(focused != 0)); }
// The window was uncovered or mapped: its contents must be drawn again.
void onRefresh(GLFWwindow*) { inputSeen = true; }

class GlfwWindow final : public AppWindow {
 public:
  void invalidate() override { glfwPostEmptyEvent(); }
};

float contentScale() {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (monitor == nullptr) return 1.0f;
  float x = 1.0f, y = 1.0f;
  glfwGetMonitorContentScale(monitor, &x, &y);
  return x > 0 ? x : 1.0f;
}

// 780 by 760 dp, but never larger than the monitor's work area.
void windowSize(float scale, int& width, int& height) {
  width = static_cast<int>(sizes::windowWidthDp * scale);
  height = static_cast<int>(sizes::windowHeightDp * scale);
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
    if (w > 0 && h > 0) {
      width = std::min(width, w);
      height = std::min(height, h);
    }
  }
}

// Returns whether queued input was replayed into this frame.
bool drawFrame(GLFWwindow* window, UI& ui, const ClickActions& actions, InputQueue& input) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  const bool replayed = input.replayStep(ImGui::GetIO(), glfwGetTime());
  ImGui::NewFrame();
  frame(ui, actions);
  ImGui::Render();
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
  return replayed;
}

}  // namespace

Result<> runApp() {
  glfwSetErrorCallback(onGlfwError);
  if (glfwInit() == GLFW_FALSE) return fail(glfwFailure("opening the window system failed"));
  const float scale = contentScale();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  // The rows are laid out for this size; a larger window would not rearrange them.
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  int width = 0, height = 0;
  windowSize(scale, width, height);
  GLFWwindow* window = glfwCreateWindow(width, height, "Velkor", nullptr, nullptr);
  if (window == nullptr) return fail(glfwFailure("creating the window failed"));
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  InputQueue input;
  glfwSetWindowUserPointer(window, &input);
  double cursorX = 0, cursorY = 0;  // where the pointer is before it first moves
  glfwGetCursorPos(window, &cursorX, &cursorY);
  onCursorPos(window, cursorX, cursorY);
  glfwSetMouseButtonCallback(window, onMouseButton);
  glfwSetCursorPosCallback(window, onCursorPos);
  glfwSetScrollCallback(window, onScroll);
  glfwSetKeyCallback(window, onKey);
  glfwSetCharCallback(window, onChar);
  glfwSetCursorEnterCallback(window, onCursorEnter);
  glfwSetWindowFocusCallback(window, onFocus);
  glfwSetWindowRefreshCallback(window, onRefresh);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // keeps nothing between runs
  io.LogFilename = nullptr;
  auto fonts = Fonts::load(*io.Fonts, scale);
  if (!fonts) return fail(fonts.error());
  auto theme = std::make_shared<Theme>();
  theme->scale = scale;
  theme->body = (*fonts)->body;
  theme->button = (*fonts)->button;
  theme->masked = (*fonts)->masked;
  applyTheme(*theme, ImGui::GetStyle());
  // No backend callbacks: input reaches ImGui only through the queue.
  if (!ImGui_ImplGlfw_InitForOpenGL(window, false) || !ImGui_ImplOpenGL3_Init("#version 130"))
    return fail(glfwFailure("setting up drawing failed"));

  // The UI record, the window and the fonts live until the process ends: a
  // send task may still use them after the window has closed.
  auto* ui = new UI(theme);
  auto* appWindow = new GlfwWindow();
  (void)fonts->release();
  const ClickActions actions = clickActions(*ui, *appWindow);

  int frames = 1 + framesAfterInput;  // the first frames at once
  while (!glfwWindowShouldClose(window)) {
    if (frames > 0 || input.pending())
      glfwPollEvents();
    else if (io.WantTextInput)
      glfwWaitEventsTimeout(0.5);  // the caret blinks
    else
      glfwWaitEvents();
    if (glfwWindowShouldClose(window)) break;
    if (inputSeen.exchange(false)) frames = std::max(frames, 1);
    if (drawFrame(window, *ui, actions, input)) frames = std::max(frames, 1 + framesAfterInput);
    frames = std::max(frames - 1, 0);
    if (hasPendingClicks(*ui)) frames = std::max(frames, 1);  // their actions run in the next frame
  }
  return {};
}

}  // namespace velkor
