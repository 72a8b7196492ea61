#include "settings/NetworkDialog.win32.h"

// clang-format off
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <vector>

#include "platform/Clipboard.h"
#include "platform/win32/Win32Util.win32.h"
#include "settings/NetworkText.h"
#include "ui/Controls.win32.h"
#include "ui/Dialog.win32.h"
#include "ui/Form.win32.h"

namespace corvane::settings {

namespace {

using platform::win32::Utf8ToWide;

// The buttons' text colours: the copy blue, the OK green.
constexpr COLORREF kCopyColour = RGB(0, 0, 0xFF), kOkColour = RGB(0, 0x80, 0);

std::string LastErrorText(DWORD error) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const platform::win32::unique_hlocal owner(text);
  std::string result = text ? platform::win32::WideToUtf8(text) : "Error " + std::to_string(error);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
  return result;
}

class NetworkDialog final : public ui::Dialog {
 public:
  // The boxes stand over `owner` (the settings window), as the about page's own do.
  NetworkDialog(HWND owner, std::vector<PropertyRow> rows)
      : owner_(owner), rows_(std::move(rows)) {}

  static ui::Form Layout() {
    // 520 x 461 pixels at design, in the dialog units of 8-point Tahoma.
    ui::Form form(346, 284, kNetworkDialogTitle);
    form.Control(WC_LISTVIEWW, kNetworkListId, 6, 6, 334, 248,
                 WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER);
    form.Button(kCopyToClipboardId, L"Copy to Clipboard", 6, 262, 90, 16, BS_OWNERDRAW);
    form.Button(IDOK, L"OK", 290, 262, 50, 16, BS_OWNERDRAW);
    return form;
  }

 private:
  void OnInit() override {
    Fill();
    bold_ = ui::BoldVariantOf(Handle());
    // Owner-drawn buttons carry no default style of their own: the dialog names its default.
    SendMessageW(Handle(), DM_SETDEFID, IDOK, 0);
  }

  bool OnCommand(int id, int) override {
    switch (id) {
      case kCopyToClipboardId:
        if (platform::CreateSystemClipboard()->SetText(InterfaceDialogClipboardText(rows_)))
          Dialogs().Tell(owner_, "All values are copied to the clipboard.", false);
        else
          // The system's reason, and no word of success.
          Dialogs().Tell(owner_, LastErrorText(GetLastError()), true);
        return true;
      case IDOK:
      case IDCANCEL:
        EndDialog(Handle(), id);
        return true;
      default:
        return false;
    }
  }

  INT_PTR OnMessage(UINT message, WPARAM, LPARAM lParam) override {
    if (message != WM_DRAWITEM) return FALSE;
    const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (draw.CtlID != kCopyToClipboardId && draw.CtlID != IDOK) return FALSE;
    ui::DrawColouredButton(draw, draw.CtlID == IDOK ? kOkColour : kCopyColour, bold_.get(),
                           draw.CtlID == IDOK);
    return TRUE;
  }

  void Fill() {
    HWND list = Item(kNetworkListId);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    const struct {
      const wchar_t* title;
      int width;
    } columns[] = {{L"Property", 160}, {L"Value", 300}};
    for (int i = 0; i < 2; ++i) {
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.pszText = const_cast<wchar_t*>(columns[i].title);
      column.cx = ui::ScaledFor(Handle(), columns[i].width);
      ListView_InsertColumn(list, i, &column);
    }
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      std::wstring property = Utf8ToWide(rows_[row].property);
      std::wstring value = Utf8ToWide(rows_[row].value);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(row);
      item.pszText = property.data();
      const int at = ListView_InsertItem(list, &item);
      ListView_SetItemText(list, at, 1, value.data());
    }
  }

  HWND owner_;
  std::vector<PropertyRow> rows_;
  platform::win32::unique_hfont bold_;
};

}  // namespace

void ShowNetworkDialog(HWND owner, const platform::NetworkInfo& network, std::size_t index,
                       ui::SystemDialogs& dialogs) {
  std::vector<PropertyRow> rows;
  try {
    const platform::NetworkSnapshot snapshot = network.Adapters();
    if (index < snapshot.adapters.size()) rows = InterfaceDialogRows(snapshot.adapters[index]);
  } catch (const std::exception& e) {
    dialogs.Tell(owner, e.what(), true);
    return;
  }
  ui::Form form = NetworkDialog::Layout();
  NetworkDialog(owner, std::move(rows)).Run(owner, form, dialogs);
}

}  // namespace corvane::settings
