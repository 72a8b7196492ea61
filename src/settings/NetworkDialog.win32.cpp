/*
 * Shows one network adapter's properties in a modal two-column list, with a button that copies
 * them all to the clipboard. ShowNetworkDialog takes a snapshot of the adapters, turns the chosen
 * one into rows and builds the dialog template in memory. The rows, the message callback and the
 * bold font live in a DialogState on its stack, which the dialog procedure reaches through the
 * window's DWLP_USER slot. That works because the call blocks until EndDialog.
 */
#include "settings/NetworkDialog.win32.h"

// clang-format off
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <vector>

#include "platform/Clipboard.h"
#include "platform/win32/Win32Util.win32.h"
#include "settings/NetworkText.h"
#include "ui/Controls.win32.h"
#include "ui/DialogTemplate.win32.h"
#include "ui/WindowProcedure.win32.h"

namespace corvane::settings {

using ui::DialogTemplate;

namespace {

using platform::win32::Utf8ToWide;

// The buttons' text colours: the copy blue, the OK green.
constexpr COLORREF kCopyColour = RGB(0, 0, 0xFF), kOkColour = RGB(0, 0x80, 0);

// The message pointer refers to the caller's function object, and the font is freed with the
// state, after the dialog has closed.
struct DialogState {
  std::vector<PropertyRow> rows;
  const std::function<void(const std::string&, bool)>* message;
  platform::win32::unique_hfont bold;
};

std::string LastErrorText(DWORD error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and writes its address through the buffer
  // argument, hence the cast and the LocalFree. IGNORE_INSERTS is needed because no arguments are
  // passed for placeholders in the message.
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result = text ? platform::win32::WideToUtf8(text) : "Error " + std::to_string(error);
  if (text) LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
  // System messages end in a line break, which is stripped above; an unknown code gives text such
  // as "Error 1234".
  return result;
}

void Fill(HWND dialog, const DialogState& state) {
  HWND list = GetDlgItem(dialog, kNetworkListId);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
  const struct {
    const wchar_t* title;
    int width;
  } columns[] = {{L"Property", 160}, {L"Value", 300}};
  // The columns must exist before the rows, since the value is set as subitem 1. Widths are design
  // pixels, scaled for the dialog.
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(columns[i].title);
    column.cx = ui::ScaledFor(dialog, columns[i].width);
    ListView_InsertColumn(list, i, &column);
  }
  for (std::size_t row = 0; row < state.rows.size(); ++row) {
    // Named strings keep the buffers alive during the calls; the list view stores its own copy of
    // the text.
    std::wstring property = Utf8ToWide(state.rows[row].property);
    std::wstring value = Utf8ToWide(state.rows[row].value);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(row);
    item.pszText = property.data();
    const int at = ListView_InsertItem(list, &item);
    ListView_SetItemText(list, at, 1, value.data());
  }
}

INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored first, so that later messages find the state. Messages that arrive before
    // WM_INITDIALOG read null here and are left to the default handling.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto& state = *reinterpret_cast<DialogState*>(lParam);
    Fill(dialog, state);
    state.bold = ui::BoldVariantOf(dialog);
    // Owner-drawn buttons carry no default style of their own: the dialog names its default.
    SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
    return TRUE;
  }
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (state && message == WM_DRAWITEM) {
    const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (draw.CtlID != kCopyToClipboardId && draw.CtlID != IDOK) return FALSE;
    ui::DrawColouredButton(draw, draw.CtlID == IDOK ? kOkColour : kCopyColour, state->bold.get(),
                           draw.CtlID == IDOK);
    return TRUE;
  }
  if (!state || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kCopyToClipboardId: {
      // Built from the rows and not read back from the list, so the copy doesn't depend on the
      // selection.
      const std::string text = InterfaceDialogClipboardText(state->rows);
      auto clipboard = platform::CreateSystemClipboard();
      if (clipboard->SetText(text)) {
        (*state->message)("All values are copied to the clipboard.", false);
      } else {
        // The system's reason, and no word of success.
        (*state->message)(LastErrorText(GetLastError()), true);
      }
      return TRUE;
    }
    case IDOK:
    // Escape and the caption's close button arrive as IDCANCEL; both ids just end the dialog, as
    // there is nothing to save.
    case IDCANCEL:
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void ShowNetworkDialog(HWND owner, const platform::NetworkInfo& network, std::size_t index,
                       const std::function<void(const std::string& text, bool error)>& message) {
  DialogState state{{}, &message, {}};
  try {
    const platform::NetworkSnapshot snapshot = network.Adapters();
    // An index past the snapshot's end, as when an adapter has gone since the caller counted,
    // leaves the rows empty and the dialog opens with an empty list.
    if (index < snapshot.adapters.size())
      state.rows = InterfaceDialogRows(snapshot.adapters[index]);
  } catch (const std::exception& e) {
    // If the adapters can't be read, the error is reported and no dialog opens.
    message(e.what(), true);
    return;
  }
  // 520 x 461 pixels at design, in the dialog units of 8-point Tahoma.
  DialogTemplate layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 346, 284,
                        kNetworkDialogTitle);
  layout.Add(WC_LISTVIEWW, L"", kNetworkListId, 6, 6, 334, 248,
             WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER);
  layout.Add(DialogTemplate::kButton, L"Copy to Clipboard", kCopyToClipboardId, 6, 262, 90, 16,
             WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW);
  layout.Add(DialogTemplate::kButton, L"OK", IDOK, 290, 262, 50, 16,
             WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW);
  // The state's address travels as the LPARAM that WM_INITDIALOG receives.
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout.Get(), owner,
                          &ui::GuardedDialogProcedure<&DialogProc>,
                          reinterpret_cast<LPARAM>(&state));
}

}  // namespace corvane::settings
