#include "presentation/SystemDialogs.win32.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
#include <commdlg.h>
// clang-format on

#include <algorithm>

#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/PromptDialog.win32.h"

namespace corvane::presentation {
namespace {

using platform::win32::Utf8ToWide;

// Warning and error tones keep their icon even for a question; the flag matters for the
// information tone alone.
UINT IconOf(ui::Tone tone, bool question) {
  switch (tone) {
    case ui::Tone::Warning:
      return MB_ICONWARNING;
    case ui::Tone::Error:
      return MB_ICONERROR;
    case ui::Tone::Information:
      break;
  }
  return question ? MB_ICONQUESTION : MB_ICONINFORMATION;
}

PCWSTR TaskIconOf(ui::Tone tone) {
  switch (tone) {
    case ui::Tone::Warning:
      return TD_WARNING_ICON;
    case ui::Tone::Error:
      return TD_ERROR_ICON;
    case ui::Tone::Information:
      break;
  }
  return TD_INFORMATION_ICON;
}

class Win32Dialogs final : public ui::SystemDialogs {
 public:
  void Show(HWND owner, const ui::Notice& notice) override {
    const std::wstring text = Utf8ToWide(notice.text);
    if (!notice.heading.empty()) {
      TASKDIALOGCONFIG config{};
      config.cbSize = sizeof config;
      config.hwndParent = owner;
      config.pszWindowTitle = notice.title.c_str();
      config.pszMainInstruction = notice.heading.c_str();
      config.pszContent = text.c_str();
      config.pszMainIcon = TaskIconOf(notice.tone);
      config.dwCommonButtons = TDCBF_OK_BUTTON;
      if (SUCCEEDED(TaskDialogIndirect(&config, nullptr, nullptr, nullptr))) return;
    }
    MessageBoxW(owner, text.c_str(), notice.title.c_str(),
                MB_OK | IconOf(notice.tone, false) |
                    (notice.trayBox ? MB_SETFOREGROUND | MB_TASKMODAL : 0));
  }

  std::optional<int> Ask(HWND owner, const ui::Question& question) override {
    const std::wstring text = Utf8ToWide(question.text);
    if (question.buttons.empty()) {
      // A box with just Yes and No cannot be closed or escaped, so this path always yields a
      // number: 0 for Yes, 1 for anything else.
      return MessageBoxW(owner, text.c_str(), question.title.c_str(),
                         MB_YESNO | IconOf(question.tone, true)) == IDYES
                 ? 0
                 : 1;
    }
    std::vector<TASKDIALOG_BUTTON> buttons;
    // Identifiers start at 100 to stay clear of the standard ones such as IDOK and IDCANCEL. The
    // entries point into the question's own strings, which must stay alive until the dialog
    // returns.
    for (std::size_t i = 0; i < question.buttons.size(); ++i)
      buttons.push_back({static_cast<int>(100 + i), question.buttons[i].c_str()});
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    // Lets Escape and the close box work although no Cancel button is shown; the dialog then
    // reports IDCANCEL.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = question.title.c_str();
    config.pszMainInstruction = question.heading.empty() ? nullptr : question.heading.c_str();
    config.pszContent = text.c_str();
    config.pszMainIcon = TaskIconOf(question.tone);
    config.pButtons = buttons.data();
    config.cButtons = static_cast<UINT>(buttons.size());
    int chosen = 0;
    // Maps the identifier back to the button's index: with three buttons, 102 gives 2, while
    // IDCANCEL, which is 2, lies outside 100 to 102 and gives no answer.
    if (SUCCEEDED(TaskDialogIndirect(&config, &chosen, nullptr, nullptr)))
      return chosen >= 100 && chosen < 100 + static_cast<int>(buttons.size())
                 ? std::optional<int>(chosen - 100)
                 : std::nullopt;
    // Without task dialogs two buttons become Yes and No, with Cancel for closing.
    chosen = MessageBoxW(owner, text.c_str(), question.title.c_str(),
                         MB_YESNOCANCEL | IconOf(question.tone, true));
    return chosen == IDYES  ? std::optional<int>(0)
           : chosen == IDNO ? std::optional<int>(1)
                            : std::nullopt;
  }

  std::optional<std::string> AskText(HWND owner, const ui::TextRequest& request) override {
    PromptRequest prompt;
    prompt.caption = request.caption;
    prompt.text = request.text;
    prompt.defaultValue = request.proposed;
    prompt.masked = request.masked;
    // Uses the built-in style, so the INI file's prompt section has no effect here. The temporary
    // lives until the modal call returns.
    return ShowPromptDialog(owner, prompt, PromptStyle{});
  }

  std::optional<std::string> ChooseFile(const ui::FileRequest& request) override {
    return ui::ChooseFile(request);
  }

  std::optional<std::string> ChooseFolder(HWND owner, const std::string& start) override {
    return ui::ChooseFolder(owner, start);
  }

  ui::ComputerChoice ChooseComputer(HWND owner, const std::string& text) override {
    return ui::ChooseComputer(owner, text);
  }

  std::optional<COLORREF> ChooseColour(HWND owner, COLORREF initial,
                                       COLORREF (&custom)[16]) override {
    CHOOSECOLORW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = owner;
    choose.rgbResult = initial;
    choose.lpCustColors = custom;
    // CC_RGBINIT is what makes the dialog start from the initial colour. The 16 custom colours are
    // the caller's array, which the dialog updates in place.
    choose.Flags = CC_FULLOPEN | CC_ANYCOLOR | CC_RGBINIT;
    // The call returns zero for a cancelled dialog and for an error alike, so both give no colour.
    if (!ChooseColorW(&choose)) return std::nullopt;
    return choose.rgbResult;
  }

  std::optional<ui::FontPick> PickFont(HWND owner, const ui::FontPick& initial) override {
    ui::FontPick pick = initial;
    {
      const platform::win32::WindowDc screen(nullptr, std::nothrow);
      pick.font.lfHeight =
          -MulDiv(std::max(pick.points, 1), GetDeviceCaps(screen.get(), LOGPIXELSY), 72);
    }
    CHOOSEFONTW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = owner;
    choose.lpLogFont = &pick.font;
    choose.rgbColors = pick.colour;
    choose.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
    if (!ChooseFontW(&choose)) return std::nullopt;
    pick.colour = choose.rgbColors;
    pick.points = std::max(1, choose.iPointSize / 10);
    return pick;
  }
};

}  // namespace

std::unique_ptr<ui::SystemDialogs> CreateSystemDialogs() {
  return std::make_unique<Win32Dialogs>();
}

}  // namespace corvane::presentation
