#pragma once
// The splash screen of start-up and the wait screen of a reload: small painted windows with a
// few labels and a running progress bar.
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/GdiHandles.win32.h"
#include "shell/SplashStatus.h"
#include "ui/Window.win32.h"

namespace corvane::shell {

// A label painted at a fixed place; labels of a window may overlap.
struct PaintedLabel {
  RECT box{};
  std::wstring text;
  COLORREF colour = 0;
  HFONT font = nullptr;  // owned by the window; labels may share one
  bool centred = false;
};

// Common part of both screens: the window, its labels and the running bar. The bar is drawn by
// a thread of its own, so it keeps running while the program's thread is busy loading.
class BusyWindow : public ui::Window {
 public:
  ~BusyWindow() override;

  void Show();
  void Hide();
  void Repaint();
  bool AnimationVisible() const { return animationVisible_; }
  void SetAnimationVisible(bool visible);

 protected:
  // Client size in 96-dpi pixels; the window is centred on the primary screen.
  BusyWindow(int width, int height, bool captioned);
  int Scale(int pixels) const;
  RECT ScaledRect(int x, int y, int width, int height) const;
  // A font of that face when the system has it, else Tahoma, else the default GUI font; null
  // when none could be made. The window owns it and deletes it only after the window is gone.
  HFONT MakeFont(const wchar_t* face, int pixelHeight, bool bold);
  void SetAnimationBox(RECT box) { animationBox_ = box; }
  virtual void PaintContent(HDC dc, const RECT& client) = 0;
  void PaintLabel(HDC dc, const PaintedLabel& label) const;

 private:
  // ui::Window
  void OnPaint(ui::PaintDc& target) override;
  void OnClose() override {}  // closed by the program only
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  void PaintAnimation(HDC dc) const;
  void Animate();
  void PaintAnimationFrame(HWND window) const;
  void StopAnimator();

  int dpi_ = 96;
  std::vector<platform::win32::unique_hfont> fonts_;
  RECT animationBox_{};
  std::atomic<bool> animationVisible_ = false;
  std::atomic<int> animationStep_ = 0;
  std::thread animator_;
  std::mutex animatorMutex_;
  std::condition_variable animatorWake_;
  bool animatorStop_ = false;
};

enum class SplashLabel { TitleAppli, Label1, Label2, Label3, Label4, Label5 };

class TSplashScreen : public BusyWindow {
 public:
  // The screens' class is the program's own, whatever module is named.
  explicit TSplashScreen(HINSTANCE instance);

  void SetLabel(SplashLabel label, const std::string& text);
  std::wstring LabelText(SplashLabel label) const;
  HFONT LabelFont(SplashLabel label) const;  // the screen's, gone with it

  // The close handler: 101 status passes, the status line and the closing texts, then a pause
  // during which no messages are handled (so the last texts stay readable as painted).
  void Close(TMainForm& form, const SplashCloseTexts& texts,
             std::chrono::milliseconds pause = std::chrono::milliseconds(5000));

 private:
  void PaintContent(HDC dc, const RECT& client) override;
  PaintedLabel& At(SplashLabel label) { return labels_[static_cast<std::size_t>(label)]; }

  std::array<PaintedLabel, 6> labels_;
  RECT picture_{};
};

class TWaitMessage : public BusyWindow {
 public:
  // settingsFont: the wait text in Tahoma 12 points instead of the form's 19-pixel Tahoma.
  TWaitMessage(HINSTANCE instance, const std::string& text, bool settingsFont);
  std::wstring Text() const { return panel_.text; }

 private:
  void PaintContent(HDC dc, const RECT& client) override;
  PaintedLabel panel_;
};

// Shows a wait screen with the text, reloads the script, removes the wait screen again (also
// when the reload throws, which then passes on).
void ReloadWithWaitScreen(TMainForm& form, const std::string& text, bool settingsFont);

}  // namespace corvane::shell
