#pragma once
// The boxes and choosers a window asks the user with: messages, questions, a line of text or a
// password, a file, a folder or a computer of the network, a colour or a font. Windows get them
// through this interface so that a test answers instead of a person; the system's implementation is
// presentation::CreateSystemDialogs().
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/FileDialogs.win32.h"

namespace corvane::ui {

enum class Tone { Information, Warning, Error };

// A box with an OK button. With a heading it is a task dialog (the heading above the text).
struct Notice {
  std::string text;
  Tone tone = Tone::Information;
  std::wstring title = L"Corvane";
  std::wstring heading;
  // A box of the tray itself, which has no window in front to belong to: it comes to the
  // foreground and holds every window of the program until it is answered.
  bool trayBox = false;
};

// A question. Without buttons of its own it is answered Yes or No (Information shows the
// question mark); with them, by one of them, and the box may be closed without an answer.
struct Question {
  std::string text;
  Tone tone = Tone::Information;
  std::wstring title = L"Corvane";
  std::wstring heading;
  std::vector<std::wstring> buttons;
};

// One line of text: the window's caption, the text above the field, what the field holds at
// first; masked for a password.
// A font as the font dialog shows and returns it: the face and style, its colour, its size in
// points.
struct FontPick {
  LOGFONTW font{};
  COLORREF colour = 0;
  int points = 8;
};

struct TextRequest {
  std::string caption;
  std::string text;
  std::string proposed;
  bool masked = false;
};

class SystemDialogs {
 public:
  virtual ~SystemDialogs() = default;
  virtual void Show(HWND owner, const Notice& notice) = 0;
  // The chosen button's index (Yes is 0, No is 1); nothing when the box was closed.
  virtual std::optional<int> Ask(HWND owner, const Question& question) = 0;
  // The text after OK (also when empty); nothing after Cancel.
  virtual std::optional<std::string> AskText(HWND owner, const TextRequest& request) = 0;
  virtual std::optional<std::string> ChooseFile(const FileRequest& request) = 0;
  virtual std::optional<std::string> ChooseFolder(HWND owner, const std::string& start) = 0;
  virtual ComputerChoice ChooseComputer(HWND owner, const std::string& text) = 0;
  // The colour dialog, fully open, on `initial`; it keeps the user's custom colours in `custom`.
  virtual std::optional<COLORREF> ChooseColour(HWND owner, COLORREF initial,
                                               COLORREF (&custom)[16]) = 0;
  // The font dialog with its effects (colour, underline, strike-out), on `initial`.
  virtual std::optional<FontPick> PickFont(HWND owner, const FontPick& initial) = 0;

  // The common cases.
  void Tell(HWND owner, const std::string& text, bool error) {
    Notice notice;
    notice.text = text;
    notice.tone = error ? Tone::Error : Tone::Information;
    Show(owner, notice);
  }
  bool Confirm(HWND owner, const std::string& text, Tone tone = Tone::Information) {
    Question question;
    question.text = text;
    question.tone = tone;
    return Ask(owner, question) == 0;
  }
};

}  // namespace corvane::ui
