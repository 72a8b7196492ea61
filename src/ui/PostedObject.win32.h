#pragma once
// An object handed to a window through a posted message's lParam. The poster lets go of it only
// once the message is queued, the window takes it back into a unique_ptr, and one still queued
// when the window goes is freed: no path between the two threads leaks it or frees it twice.
#include <windows.h>

#include <memory>

namespace corvane::ui {

template <class T>
struct PostedObject {
  // False (and the object freed here) when the message could not be queued.
  static bool Post(HWND window, UINT message, std::unique_ptr<T> object) {
    if (!PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(object.get()))) return false;
    object.release();  // the queue holds it now
    return true;
  }
  // The window's side: the lParam of a message Post queued.
  static std::unique_ptr<T> Adopt(LPARAM lParam) {
    return std::unique_ptr<T>(reinterpret_cast<T*>(lParam));
  }
  // Frees the objects of `message` still queued for `window`.
  static void DiscardQueued(HWND window, UINT message) {
    MSG queued;
    while (PeekMessageW(&queued, window, message, message, PM_REMOVE)) Adopt(queued.lParam);
  }
};

}  // namespace corvane::ui
