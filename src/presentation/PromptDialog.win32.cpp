#include "presentation/PromptDialog.win32.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "core/IniFile.h"
#include "core/KeptError.h"
#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/SettingColor.h"
#include "presentation/SystemDialogs.win32.h"
#include "ui/Dialog.win32.h"
#include "ui/Form.win32.h"

namespace corvane::presentation {

namespace {

namespace w = platform::win32;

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

// The prompt's look: its fonts and brushes, made before the dialog so that a failure reaches
// the caller.
struct PromptLook {
  explicit PromptLook(const PromptStyle& style)
      : dialogText(ToColorRef(style.dialogFontColor)),
        dialogBack(ToColorRef(style.dialogColor)),
        editText(ToColorRef(style.editFontColor)),
        editBack(ToColorRef(style.editColor)),
        dialogBrush(w::ThrowLastErrorIfNull(CreateSolidBrush(dialogBack))),
        editBrush(w::ThrowLastErrorIfNull(CreateSolidBrush(editBack))) {
    const w::WindowDc dc(nullptr);
    font = MakePromptFont(dc.get(), style.fontSize, false);
    editFont = MakePromptFont(dc.get(), style.fontSize, true);
  }
  COLORREF dialogText, dialogBack, editText, editBack;
  w::unique_hbrush dialogBrush, editBrush;
  w::unique_hfont font, editFont;
};

void Place(ui::Form& form, int id, const PromptBox& box, HFONT font) {
  form.Place(id, box.left, box.top, box.width, box.height, font);
}

// The controls go where the measured text puts them, in the prompt's fonts.
ui::Form PromptForm(const PromptRequest& request, const std::wstring& label,
                    const PromptLook& look) {
  PromptMeasures measures;
  {
    const w::WindowDc dc(nullptr);
    measures = Measure(dc.get(), look.font.get(), look.editFont.get(), label);
  }
  const PromptLayout layout = LayOutPrompt(measures);
  ui::Form form(0, 0, w::Utf8ToWide(request.caption));
  form.Label(label, 0, 0, 0, 0, kPromptLabelId, SS_LEFT | SS_NOPREFIX);
  form.Edit(kPromptEditId, 0, 0, 0, 0, ES_AUTOHSCROLL | (request.masked ? ES_PASSWORD : 0));
  form.Button(IDOK, L"OK", 0, 0, 0, 0, BS_DEFPUSHBUTTON);
  form.Button(IDCANCEL, L"Cancel", 0, 0, 0, 0);
  Place(form, kPromptLabelId, layout.label, look.font.get());
  Place(form, kPromptEditId, layout.edit, look.editFont.get());
  Place(form, IDOK, layout.ok, look.font.get());
  Place(form, IDCANCEL, layout.cancel, look.font.get());
  form.Client(layout.clientWidth, layout.clientHeight);
  return form;
}

class PromptDialog : public ui::Dialog {
 public:
  PromptDialog(const PromptRequest& request, const PromptLook& look)
      : request_(request), look_(look) {}

  std::optional<std::string> answer;
  KeptError failure;

  // What fails inside goes to the caller, as it would from any other step of the action.
  void OnHandlerError(const std::exception&) noexcept override {
    failure.Keep();
    if (Handle()) EndDialog(Handle(), IDABORT);
  }

 protected:
  void OnInit() override {
    SetText(kPromptEditId, request_.defaultValue);
    SendMessageW(Item(kPromptEditId), EM_SETLIMITTEXT, kPromptMaxLength, 0);
    if (request_.masked) SendMessageW(Item(kPromptEditId), EM_SETPASSWORDCHAR, L'*', 0);
    // The caret after the default text, nothing selected: a user who types adds to it.
    Focus(kPromptEditId);
    const auto length = static_cast<WPARAM>(GetWindowTextLengthW(Item(kPromptEditId)));
    SendMessageW(Item(kPromptEditId), EM_SETSEL, length, static_cast<LPARAM>(length));
    // A tray program's dialog would otherwise open behind the window the user works in.
    SetForegroundWindow(Handle());
  }

  bool OnCommand(int id, int) override {
    if (id != IDOK) return false;  // Cancel, Escape and the close box end it with IDCANCEL
    answer = Text(kPromptEditId);
    EndDialog(Handle(), IDOK);
    return true;
  }

  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM) override {
    const HDC dc = reinterpret_cast<HDC>(wParam);
    switch (message) {
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORBTN:
        return reinterpret_cast<INT_PTR>(look_.dialogBrush.get());
      case WM_CTLCOLORSTATIC:
        return Colours(dc, look_.dialogText, look_.dialogBack, look_.dialogBrush.get());
      case WM_CTLCOLOREDIT:
        return Colours(dc, look_.editText, look_.editBack, look_.editBrush.get());
    }
    return FALSE;
  }

 private:
  static INT_PTR Colours(HDC dc, COLORREF text, COLORREF back, HBRUSH brush) {
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    return reinterpret_cast<INT_PTR>(brush);
  }

  const PromptRequest& request_;
  const PromptLook& look_;
};

}  // namespace

std::optional<std::string> ShowPromptDialog(HWND owner, const PromptRequest& request,
                                            const PromptStyle& style) {
  const PromptLook look(style);
  ui::Form form = PromptForm(request, WithLineBreaks(PromptLabelText(request.text)), look);
  PromptDialog dialog(request, look);
  // The prompt shows no boxes of its own; the dialog base wants someone to show them.
  const auto dialogs = CreateSystemDialogs();
  SetLastError(ERROR_SUCCESS);
  const INT_PTR result = dialog.Run(owner, form, *dialogs);
  dialog.failure.Rethrow();
  if (result == -1) w::ThrowLastError();
  if (result != IDOK) return std::nullopt;
  return dialog.answer;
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
