#include "app/glfw_app.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "app/fonts.h"
#include "app/ui.h"
#include "app/ui_frame.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

namespace velkor {
namespace {

// Frames drawn after each input besides the one it wakes: the 1.86 GLFW
// backend polls the mouse once per frame, so a press and release that arrive
// in one wake would otherwise be seen as no click at all.
constexpr int framesAfterInput = 2;

std::atomic<bool> inputSeen{false};
std::string lastGlfwError;

void onGlfwError(int code, const char* description) {
  lastGlfwError = "GLFW error " + std::to_string(code) + ": " + (description ? description : "");
}

Error glfwFailure(const char* what) {
  return Error(std::string(what) + (lastGlfwError.empty() ? "" : ": " + lastGlfwError));
}

// Installed before the ImGui backend, which chains to them.
void noteInput() { inputSeen = true; }
void onMouseButton(GLFWwindow*, int, int, int) { noteInput(); }
void onCursorPos(GLFWwindow*, double, double) { noteInput(); }
void onScroll(GLFWwindow*, double, double) { noteInput(); }
void onKey(GLFWwindow*, int, int, int, int) { noteInput(); }
void onChar(GLFWwindow*, unsigned int) { noteInput(); }
void onCursorEnter(GLFWwindow*, int) { noteInput(); }
void onFocus(GLFWwindow*, int) { noteInput(); }
// The window was uncovered or mapped: its contents must be drawn again.
void onRefresh(GLFWwindow*) { noteInput(); }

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

void drawFrame(GLFWwindow* window, UI& ui, const ClickActions& actions) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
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
  if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 130"))
    return fail(glfwFailure("setting up drawing failed"));

  // The UI record, the window and the fonts live until the process ends: a
  // send task may still use them after the window has closed.
  auto* ui = new UI(theme);
  auto* appWindow = new GlfwWindow();
  (void)fonts->release();
  const ClickActions actions = clickActions(*ui, *appWindow);

  int frames = 1 + framesAfterInput;  // the first frames at once
  while (!glfwWindowShouldClose(window)) {
    if (frames > 0)
      glfwPollEvents();
    else if (io.WantTextInput)
      glfwWaitEventsTimeout(0.5);  // the caret blinks
    else
      glfwWaitEvents();
    if (glfwWindowShouldClose(window)) break;
    if (inputSeen.exchange(false)) frames = std::max(frames, 1 + framesAfterInput);
    drawFrame(window, *ui, actions);
    frames = std::max(frames - 1, 0);
    if (hasPendingClicks(*ui)) frames = std::max(frames, 1);  // their actions run in the next frame
  }
  return {};
}

}  // namespace velkor
