#pragma once
// The user, as a test plays them: every box and chooser a window opens is recorded and answered
// by the test's functions. One the test gave no answer for is cancelled, so nothing ever waits for
// a person, and (in a GoogleTest program) fails the test.
#if __has_include(<gtest/gtest.h>)
#include <gtest/gtest.h>
#define CORVANE_FAKE_DIALOGS_FAIL(what) ADD_FAILURE() << (what)
#else
#define CORVANE_FAKE_DIALOGS_FAIL(what) (void)(what)
#endif

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/SystemDialogs.win32.h"

namespace corvane::testing {

class FakeSystemDialogs final : public ui::SystemDialogs {
 public:
  std::vector<ui::Notice> notices;
  std::vector<ui::Question> questions;
  std::vector<ui::TextRequest> textRequests;
  std::vector<ui::FileRequest> fileRequests;
  std::vector<std::string> folderStarts;
  std::vector<std::string> computerTexts;
  std::vector<COLORREF> colourStarts;
  std::vector<ui::FontPick> fontStarts;

  std::function<void(const ui::Notice&)> onShow;  // besides recording it
  std::function<std::optional<int>(const ui::Question&)> answer;
  std::function<std::optional<std::string>(const ui::TextRequest&)> answerText;
  std::function<std::optional<std::string>(const ui::FileRequest&)> answerFile;
  std::function<std::optional<std::string>(const std::string& start)> answerFolder;
  // Without an answer the browse-for-computer dialog is one the system cannot show (as on a
  // machine without a network neighbourhood): the window falls back to its own way of asking.
  std::function<ui::ComputerChoice(const std::string& text)> answerComputer;
  std::function<std::optional<COLORREF>(COLORREF initial)> answerColour;
  std::function<std::optional<ui::FontPick>(const ui::FontPick& initial)> answerFont;

  // A notice as the older tests wrote it down: its text, "error: " in front of a warning or error.
  static std::string Written(const ui::Notice& notice) {
    return (notice.tone == ui::Tone::Information ? "" : "error: ") + notice.text;
  }

  void Show(HWND, const ui::Notice& notice) override {
    notices.push_back(notice);
    if (onShow) onShow(notice);
  }
  std::optional<int> Ask(HWND, const ui::Question& question) override {
    questions.push_back(question);
    if (answer) return answer(question);
    CORVANE_FAKE_DIALOGS_FAIL("a question nobody answers: " + question.text);
    return std::nullopt;
  }
  std::optional<std::string> AskText(HWND, const ui::TextRequest& request) override {
    textRequests.push_back(request);
    if (answerText) return answerText(request);
    CORVANE_FAKE_DIALOGS_FAIL("a prompt nobody answers: " + request.caption);
    return std::nullopt;
  }
  std::optional<std::string> ChooseFile(const ui::FileRequest& request) override {
    fileRequests.push_back(request);
    if (answerFile) return answerFile(request);
    CORVANE_FAKE_DIALOGS_FAIL(std::string("a file chooser nobody answers"));
    return std::nullopt;
  }
  std::optional<std::string> ChooseFolder(HWND, const std::string& start) override {
    folderStarts.push_back(start);
    if (answerFolder) return answerFolder(start);
    CORVANE_FAKE_DIALOGS_FAIL("a folder chooser nobody answers: " + start);
    return std::nullopt;
  }
  ui::ComputerChoice ChooseComputer(HWND, const std::string& text) override {
    computerTexts.push_back(text);
    if (answerComputer) return answerComputer(text);
    return {};
  }
  std::optional<COLORREF> ChooseColour(HWND, COLORREF initial, COLORREF (&)[16]) override {
    colourStarts.push_back(initial);
    if (answerColour) return answerColour(initial);
    CORVANE_FAKE_DIALOGS_FAIL(std::string("a colour dialog nobody answers"));
    return std::nullopt;
  }
  std::optional<ui::FontPick> PickFont(HWND, const ui::FontPick& initial) override {
    fontStarts.push_back(initial);
    if (answerFont) return answerFont(initial);
    CORVANE_FAKE_DIALOGS_FAIL(std::string("a font dialog nobody answers"));
    return std::nullopt;
  }
};

}  // namespace corvane::testing
