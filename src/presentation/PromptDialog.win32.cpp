/*
 * Shows the input prompt as a modal Win32 dialog and hands back the typed text. The handler
 * rereads the INI file at each prompt, picks a style and passes both to ShowPromptDialog, which
 * keeps one DialogState on its stack and sends its address through the dialog's creation
 * parameter. WM_INITDIALOG fills that state and creates the controls, colour messages then answer
 * with its brushes, and OK stores the answer in it. Exceptions caught while building or reading
 * the answer are parked in the state and rethrown after the modal loop has ended, so they do not
 * unwind through window-manager frames.
 */
#include "presentation/PromptDialog.win32.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "core/IniFile.h"
#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/SettingColor.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::presentation {

namespace {

namespace w = platform::win32;

// Without DS_SETFONT the template carries no font fields, so EmptyTemplate gets by with three
// words after the header.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;
// These flags must match how the label control draws: it wraps words, expands tabs and, through
// SS_NOPREFIX, shows an ampersand as itself. Otherwise the measured box would not fit the text.
constexpr UINT kLabelFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;

// A stored value with the high bit set is looked up at the moment of the call: 0x80000005 asks
// GetSysColor for index 5, while 0x00FCFDFE passes through unchanged.
COLORREF ToColorRef(std::uint32_t color) {
  return static_cast<COLORREF>(
      ColorToRgb(color, [](int index) { return static_cast<std::uint32_t>(GetSysColor(index)); }));
}

// A static control breaks lines at CR LF; the label's "#13" gives a bare CR.
std::wstring WithLineBreaks(const std::string& text) {
  std::wstring wide = w::Utf8ToWide(text);
  std::wstring out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    out += wide[i];
    // A CR at the very end gets its LF too, and an existing CR LF is left alone: "a\rb" becomes
    // "a\r\nb".
    if (wide[i] == L'\r' && (i + 1 == wide.size() || wide[i + 1] != L'\n')) out += L'\n';
  }
  return out;
}

// The message font's face at the style's size in points; the prompt scales by nothing else.
w::unique_hfont MakePromptFont(HDC dc, int points, bool bold) {
  NONCLIENTMETRICSW metrics{};
  // Windows checks this size, so it has to be set before the call.
  metrics.cbSize = sizeof metrics;
  LOGFONTW font{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    font = metrics.lfMessageFont;
  else
    wcscpy(font.lfFaceName, L"Tahoma");
  // A negative height asks for the character height without internal leading, which is what a
  // point size means: 10 points at 96 dpi give 13.33, hence -13.
  font.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
  font.lfWidth = 0;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfItalic = FALSE;
  font.lfUnderline = FALSE;
  return w::unique_hfont(w::ThrowLastErrorIfNull(CreateFontIndirectW(&font)));
}

// The request and style are held by reference, so both must outlive the modal call. The fonts and
// brushes live here because the controls keep bare handles to them until the dialog is destroyed.
struct DialogState {
  DialogState(const PromptRequest& r, const PromptStyle& s) : request(r), style(s) {}
  const PromptRequest& request;
  const PromptStyle& style;
  w::unique_hfont font, editFont;
  w::unique_hbrush dialogBrush, editBrush;
  COLORREF dialogText = 0, dialogBack = 0, editText = 0, editBack = 0;
  // Stays without a value unless OK was chosen, so an empty text after OK remains distinct from no
  // answer.
  std::optional<std::string> answer;
  std::exception_ptr failure;
};

// Gives LayOutPrompt its input. The inner scope ends the first font selection before the bold edit
// font is selected into the same device context.
PromptMeasures Measure(HDC dc, HFONT font, HFONT editFont, const std::wstring& label) {
  PromptMeasures m;
  {
    w::SelectGuard selected(dc, font);
    static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE letters{};
    GetTextExtentPoint32W(dc, kLetters, 52, &letters);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // Adding half of the 52 letters rounds to the nearest pixel: a width of 338, or 6.5 a letter,
    // gives 7.
    m.unitX = (letters.cx + 26) / 52;
    m.unitY = tm.tmHeight;
    // The right edge is the wrapping limit, for example 473 pixels at a unit of 7. DT_CALCRECT
    // then shrinks the box to shorter text or widens it for a word that does not fit, and
    // LayOutPrompt caps the result.
    RECT box{0, 0, LabelMaxWidth(m.unitX), 0};
    if (!label.empty()) {
      DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &box,
                kLabelFormat | DT_CALCRECT);
      m.labelWidth = box.right - box.left;
      m.labelHeight = box.bottom - box.top;
    } else {
      m.labelHeight = tm.tmHeight;  // an empty label keeps its line
    }
  }
  w::SelectGuard selected(dc, editFont);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  m.editTextHeight = tm.tmHeight;
  return m;
}

// For a child window the menu parameter carries the control's identifier, which GetDlgItem and
// WM_COMMAND use later. A failed creation throws and so ends the dialog through PromptProc.
HWND AddControl(HWND dialog, DWORD exStyle, const wchar_t* cls, const std::wstring& text,
                DWORD style, int id, const PromptBox& box, HFONT font) {
  HWND control = w::ThrowLastErrorIfNull(CreateWindowExW(
      exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, box.left, box.top, box.width,
      box.height, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      GetModuleHandleW(nullptr), nullptr));
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

// The order matters: the fonts need a device context, the measures need the fonts, and the control
// positions and window size need the measures. The controls are created in tab order: edit field,
// OK, Cancel.
void Build(HWND dialog, DialogState& state) {
  const PromptStyle& style = state.style;
  state.dialogText = ToColorRef(style.dialogFontColor);
  state.dialogBack = ToColorRef(style.dialogColor);
  state.editText = ToColorRef(style.editFontColor);
  state.editBack = ToColorRef(style.editColor);
  state.dialogBrush.reset(w::ThrowLastErrorIfNull(CreateSolidBrush(state.dialogBack)));
  state.editBrush.reset(w::ThrowLastErrorIfNull(CreateSolidBrush(state.editBack)));

  const std::wstring label = WithLineBreaks(PromptLabelText(state.request.text));
  PromptMeasures measures;
  {
    w::WindowDc dc(dialog);
    state.font = MakePromptFont(dc.get(), style.fontSize, false);
    state.editFont = MakePromptFont(dc.get(), style.fontSize, true);
    measures = Measure(dc.get(), state.font.get(), state.editFont.get(), label);
  }
  const PromptLayout layout = LayOutPrompt(measures);

  AddControl(dialog, 0, L"STATIC", label, SS_LEFT | SS_NOPREFIX, kPromptLabelId, layout.label,
             state.font.get());
  HWND edit =
      AddControl(dialog, WS_EX_CLIENTEDGE, L"EDIT", w::Utf8ToWide(state.request.defaultValue),
                 WS_TABSTOP | ES_AUTOHSCROLL | (state.request.masked ? ES_PASSWORD : 0),
                 kPromptEditId, layout.edit, state.editFont.get());
  // This limits what the user enters, not text already there, so a longer default value stays
  // whole.
  SendMessageW(edit, EM_SETLIMITTEXT, kPromptMaxLength, 0);
  // Sets the asterisk explicitly, because the default mask character of ES_PASSWORD depends on the
  // version of the common controls.
  if (state.request.masked) SendMessageW(edit, EM_SETPASSWORDCHAR, L'*', 0);
  AddControl(dialog, 0, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, layout.ok,
             state.font.get());
  AddControl(dialog, 0, L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, layout.cancel,
             state.font.get());

  SetWindowTextW(dialog, w::Utf8ToWide(state.request.caption).c_str());
  // The layout gives the client area; the frame and caption are added around it. The rectangle's
  // left and top become negative, so the outer size is a difference: with a 3-pixel border, 490
  // becomes -3 to 493, which is 496.
  RECT frame{0, 0, layout.clientWidth, layout.clientHeight};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Centres on the primary monitor, wherever the owner window is.
  SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);

  // The caret after the default text, nothing selected: a user who types adds to it.
  SetFocus(edit);
  const auto length = static_cast<WPARAM>(GetWindowTextLengthW(edit));
  SendMessageW(edit, EM_SETSEL, length, static_cast<LPARAM>(length));
  // A tray program's dialog would otherwise open behind the window the user works in.
  SetForegroundWindow(dialog);
}

// The buffer has one extra place for the terminating null. The reported length may exceed the real
// one, so the text is cut to the count actually copied.
std::string EditText(HWND dialog) {
  HWND edit = GetDlgItem(dialog, kPromptEditId);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  return w::WideToUtf8(text);
}

// The background colour fills behind the characters and the brush fills the rest of the control,
// so both must be the same colour. The state keeps ownership of the brush.
INT_PTR Colours(HDC dc, COLORREF text, COLORREF back, HBRUSH brush) {
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  return reinterpret_cast<INT_PTR>(brush);
}

INT_PTR PromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* state = reinterpret_cast<DialogState*>(lParam);
    // Stored before Build, because creating controls and setting the focus can already send
    // messages back here that need the state.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    try {
      Build(dialog, *state);
    } catch (...) {
      state->failure = std::current_exception();
      // Ending the dialog during WM_INITDIALOG keeps a half-built prompt from being shown.
      EndDialog(dialog, IDABORT);
    }
    return FALSE;  // the focus is set: the edit field, its text not selected
  }
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG find no state yet and get default handling.
  if (!state) return FALSE;
  const HDC dc = reinterpret_cast<HDC>(wParam);
  switch (message) {
    // Colour messages are an exception among dialog messages: the brush is the procedure's direct
    // return value, not stored in DWLP_MSGRESULT.
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
      return reinterpret_cast<INT_PTR>(state->dialogBrush.get());
    case WM_CTLCOLORSTATIC:
      return Colours(dc, state->dialogText, state->dialogBack, state->dialogBrush.get());
    case WM_CTLCOLOREDIT:
      return Colours(dc, state->editText, state->editBack, state->editBrush.get());
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        // Enter arrives here as well as a click, because the dialog manager turns it into IDOK;
        // Escape likewise becomes IDCANCEL.
        case IDOK:
          try {
            state->answer = EditText(dialog);
          } catch (...) {
            state->failure = std::current_exception();
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      break;
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

// An empty dialog template (no menu, the standard class, no title, no controls): the controls
// are placed from the font's measures once the dialog exists.
std::vector<WORD> EmptyTemplate() {
  // The header takes 9 words, and the 3 zero words after it stand for no menu, the standard class
  // and an empty title. The zeroed item count says that no controls follow.
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
  auto* dlg = reinterpret_cast<DLGTEMPLATE*>(words.data());
  dlg->style = kDialogStyle;
  dlg->dwExtendedStyle = kDialogExStyle;
  return words;
}

}  // namespace

std::optional<std::string> ShowPromptDialog(HWND owner, const PromptRequest& request,
                                            const PromptStyle& style) {
  DialogState state(request, style);
  const std::vector<WORD> dialogTemplate = EmptyTemplate();
  // Clears a leftover error code, so that a result of -1 does not report an older, unrelated
  // failure.
  SetLastError(ERROR_SUCCESS);
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()), owner,
      &ui::GuardedDialogProcedure<&PromptProc>, reinterpret_cast<LPARAM>(&state));
  // Checked before the result, since a failed reading of the text also ends with IDOK and a failed
  // build with IDABORT.
  if (state.failure) std::rethrow_exception(state.failure);
  if (result == -1) w::ThrowLastError();
  if (result != IDOK) return std::nullopt;
  return state.answer;
}

PromptHandler MakePromptDialogHandler(HWND owner, std::string programIniPath) {
  // The style of the last prompt stays when the section is empty.
  auto last = std::make_shared<PromptStyle>();
  // Copies of the handler share one remembered style, which starts with PromptStyle's defaults.
  // When reading the style throws, the assignment does not happen and the earlier style remains.
  return [owner, path = std::move(programIniPath), last](const PromptRequest& request) {
    const IniFile ini(path);
    *last = ReadPromptStyle(ini, request.name, *last);
    return ShowPromptDialog(owner, request, *last);
  };
}

}  // namespace corvane::presentation
