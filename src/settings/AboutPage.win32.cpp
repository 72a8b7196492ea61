#include "settings/AboutPage.win32.h"

#include <exception>
#include <iterator>

#include "core/BackgroundJobs.h"
#include "core/IniFile.h"
#include "platform/Clipboard.h"
#include "platform/win32/Win32Util.win32.h"
#include "settings/AboutPages.h"
#include "settings/NetworkDialog.win32.h"
#include "settings/NetworkText.h"
#include "ui/Controls.win32.h"

namespace corvane::settings {
namespace {

using platform::win32::Utf8ToWide;
using platform::win32::WideToUtf8;

// Posted to the page by the threads of the external IP lookup and the network notices.
constexpr UINT kIpArrived = WM_APP + 10;
// Carries no data: the handler takes a new snapshot itself, so several of these in the queue can
// be merged into one rebuild.
constexpr UINT kNetworkChanged = WM_APP + 11;
constexpr UINT_PTR kTrafficTimer = 1;

// A green disc at the list's small-icon size, for the row that carries the default route.
HIMAGELIST RouteMarkerImages(HWND list) {
  using namespace platform::win32;
  const int size = ui::ScaledFor(list, 16);
  unique_himagelist images(ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 1, 0));
  if (!images) return nullptr;
  WindowDc screen(nullptr);
  unique_hdc dc(CreateCompatibleDC(screen.get()));
  unique_hbitmap picture(CreateCompatibleBitmap(screen.get(), size, size));
  if (!dc || !picture) return nullptr;
  // ImageList_AddMasked makes the pixels of exactly this colour transparent, so the disc must not
  // be painted in it.
  constexpr COLORREF kTransparent = RGB(255, 0, 255);
  {
    // The inner block ends these selections before the bitmap goes to ImageList_AddMasked, as a
    // bitmap can be selected into only one device context at a time. The brushes are declared
    // before the guard that selects one of them, so they are deleted after it is gone.
    SelectGuard selected(dc.get(), picture.get());
    unique_hbrush back(CreateSolidBrush(kTransparent));
    unique_hbrush fill(CreateSolidBrush(RGB(0, 160, 60)));
    const RECT all{0, 0, size, size};
    FillRect(dc.get(), &all, back.get());
    SelectGuard brush(dc.get(), fill.get());
    SelectGuard pen(dc.get(), GetStockObject(NULL_PEN));
    // With NULL_PEN, Ellipse comes out one pixel smaller at the right and bottom, which the + 1
    // makes up for. At size 16 the inset is 3 and the rectangle runs from 3 to 14, leaving three
    // free pixels on each side.
    const int inset = size / 5;
    Ellipse(dc.get(), inset, inset, size - inset + 1, size - inset + 1);
  }
  if (ImageList_AddMasked(images.get(), picture.get(), kTransparent) < 0) return nullptr;
  // The caller becomes the owner; on the early returns the image list is destroyed here and the
  // caller gets null.
  return images.release();
}

// The height is negated because CreateFontW reads a negative value as the character height and a
// positive one as the cell height. The caller owns the returned font.
HFONT MakeFont(const wchar_t* face, int pixels, bool bold, bool italic) {
  return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH, face);
}

}  // namespace

// Labels made with an empty text here are filled by the constructor, which also replaces the
// proverb.
void AboutPage::Build(ui::Form& form) {
  form.Label(L"", 8, 6, 24, 24, kLogo, SS_ICON);
  form.Label(L"", 40, 6, 400, 12, kVersionLabel, SS_CENTER);
  form.Label(L"", 40, 20, 400, 12, kWindowsLabel, SS_CENTER);
  form.Label(L"External IP", 452, 6, 100, 10);
  // Without SS_NOTIFY a static control sends no STN_DBLCLK, and the double-click that copies the
  // address would never reach OnMessage.
  form.Label(L"", 452, 17, 100, 12, kExternalIp, SS_LEFT | SS_NOTIFY | SS_SUNKEN);
  // LVS_SHAREIMAGELISTS keeps the list view from destroying its image list when it is destroyed
  // itself; routeMarker_ owns that list.
  form.Control(WC_LISTVIEWW, kInterfaceList, 6, 36, kPageWidth - 24, kPageHeight - 66,
               WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                   LVS_SHAREIMAGELISTS);
  form.Label(L"All things come to him who waits. ", 6, kPageHeight - 26, kPageWidth - 24, 12,
             kProverbLabel, SS_RIGHT);
}

void AboutPage::OnInit() {
  versionFont_.reset(MakeFont(L"MS Reference Sans Serif", 13, true, false));
  windowsFont_.reset(MakeFont(L"Tahoma", 13, true, false));
  proverbFont_.reset(MakeFont(L"Tahoma", 13, false, true));
  SendDlgItemMessageW(Handle(), kVersionLabel, WM_SETFONT,
                      reinterpret_cast<WPARAM>(versionFont_.get()), FALSE);
  SendDlgItemMessageW(Handle(), kWindowsLabel, WM_SETFONT,
                      reinterpret_cast<WPARAM>(windowsFont_.get()), FALSE);
  SendDlgItemMessageW(Handle(), kProverbLabel, WM_SETFONT,
                      reinterpret_cast<WPARAM>(proverbFont_.get()), FALSE);
  SetDlgItemTextW(Handle(), kVersionLabel,
                  Utf8ToWide(ReleaseVersionText(args_.fileVersion, args_.productVersion)).c_str());
  SetDlgItemTextW(Handle(), kWindowsLabel, Utf8ToWide(args_.windowsVersionText).c_str());
  SetDlgItemTextW(Handle(), kProverbLabel,
                  Utf8ToWide(std::string(ProverbFor(args_.proverbSeed)) + " ").c_str());
  SetDlgItemTextW(Handle(), kExternalIp, L"Service IP not available");
  // The program's own icon (shared, not ours to destroy).
  if (HICON logo = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)))
    SendDlgItemMessageW(Handle(), kLogo, STM_SETICON, reinterpret_cast<WPARAM>(logo), 0);
  HWND list = GetDlgItem(Handle(), kInterfaceList);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
  struct Column {
    const wchar_t* title;
    int width;
    bool right;
  };
  const Column columns[] = {
      {L"Interface", 300, false},   {L"Download", 75, true},     {L"Upload", 75, true},
      {L"IPv4", 100, false},        {L"IPv6", 100, false},       {L"Mask", 100, false},
      {L"MAC Address", 120, false}, {L"Type", 150, false},       {L"Operational", 100, false},
      {L"Admin", 60, false},        {L"Speed [Mbps]", 80, true}, {L"MTU [B]", 60, true},
  };
  for (int i = 0; i < static_cast<int>(std::size(columns)); ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.pszText = const_cast<wchar_t*>(columns[i].title);
    column.cx = columns[i].width;
    column.fmt = columns[i].right ? LVCFMT_RIGHT : LVCFMT_LEFT;
    ListView_InsertColumn(list, i, &column);
  }
  routeMarker_.reset(RouteMarkerImages(list));
  if (routeMarker_) ListView_SetImageList(list, routeMarker_.get(), LVSIL_SMALL);
  boldListFont_ = ui::BoldVariantOf(list);
  try {
    network_ = platform::CreateSystemNetworkInfo();
    HWND target = Handle();
    networkWatch_ =
        network_->WatchChanges([target] { PostMessageW(target, kNetworkChanged, 0, 0); });
  } catch (const std::exception&) {
    // Without network information the list stays empty.
  }
  SetTimer(Handle(), kTrafficTimer, 1000, nullptr);
  // The external address is asked in the background; the page shows it when it comes.
  std::string url;
  try {
    if (!args_.programIniPath.empty()) url = ExternalIpServiceUrl(IniFile(args_.programIniPath));
  } catch (const std::exception&) {
  }
  http_ = platform::CreateSystemHttpClient();
  ipState_->target = Handle();
  ipLookup_ =
      std::make_unique<ExternalIpLookup>(*http_, url, [state = ipState_](const std::string& text) {
        std::lock_guard lock(state->mutex);
        state->text = text;
        if (state->target) PostMessageW(state->target, kIpArrived, 0, 0);
      });
  if (args_.hints) {
    // The about page's hints show at once: they say how to use what is under the mouse.
    args_.hints->AttachTo(GetDlgItem(Handle(), kExternalIp), "Double-click to copy IP to clipboard",
                          0);
    args_.hints->AttachTo(GetDlgItem(Handle(), kInterfaceList),
                          "Double-click the interface to view all information.", 0);
  }
  DisplayData();
}

AboutPage::~AboutPage() {
  Closing();
  // A service that never answers can keep the lookup's request in the system's hands for long
  // (Wine's WinHTTP waits in a blocking receive before it lets a cancelled request go): the
  // lookup is ended on a thread of its own, never by the window that is closing.
  if (ipLookup_)
    RunInBackground(
        [lookup = std::shared_ptr<ExternalIpLookup>(std::move(ipLookup_)),
         http = std::shared_ptr<platform::HttpClient>(std::move(http_))](std::stop_token) mutable {
          // The lookup goes first, since it still refers to the client. Both were moved into
          // shared pointers because a closure kept in a copyable function wrapper has to be
          // copyable itself.
          lookup.reset();
          http.reset();
        });
}

// Can run more than once: the destructor calls it again after the window's own call, and both
// steps do nothing the second time.
void AboutPage::Closing() {
  // Nothing posts to the page any more once the window is going.
  {
    std::lock_guard lock(ipState_->mutex);
    ipState_->target = nullptr;
  }
  networkWatch_.reset();
}

void AboutPage::DisplayData() {
  HWND list = GetDlgItem(Handle(), kInterfaceList);
  snapshot_ = {};
  if (network_) {
    try {
      snapshot_ = network_->Adapters();
    } catch (const std::exception&) {
      // Network information unavailable: the list stays empty.
    }
  }
  const std::vector<InterfaceListRow> rows = InterfaceListRows(snapshot_);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list);
  boldRows_.clear();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    std::wstring caption = Utf8ToWide(rows[row].cells[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = static_cast<int>(row);
    item.pszText = caption.data();
    item.iImage = rows[row].defaultRoute ? 0 : I_IMAGENONE;
    const int at = ListView_InsertItem(list, &item);
    for (std::size_t cell = 1; cell < rows[row].cells.size(); ++cell) {
      std::wstring text = Utf8ToWide(rows[row].cells[cell]);
      ListView_SetItemText(list, at, static_cast<int>(cell), text.data());
    }
    boldRows_.push_back(rows[row].defaultRoute);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  RefreshTraffic();
}

void AboutPage::RefreshTraffic() {
  if (!network_) return;
  HWND list = GetDlgItem(Handle(), kInterfaceList);
  wchar_t separator[8] = L".";
  GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  const std::string decimal = WideToUtf8(separator);
  for (std::size_t row = 0; row < snapshot_.adapters.size(); ++row) {
    const platform::NetworkAdapter& adapter = snapshot_.adapters[row];
    platform::TrafficCounters counters;
    if (adapter.operStatus == platform::OperStatus::Up) {
      if (auto now = network_->Traffic(adapter.luid)) counters = *now;
    }
    const TrafficCells cells = TrafficCellTexts(adapter.operStatus, counters, decimal);
    std::wstring download = Utf8ToWide(cells.download), upload = Utf8ToWide(cells.upload);
    ListView_SetItemText(list, static_cast<int>(row), static_cast<int>(kDownloadColumn),
                         download.data());
    ListView_SetItemText(list, static_cast<int>(row), static_cast<int>(kUploadColumn),
                         upload.data());
  }
}

void AboutPage::CopyExternalIp() {
  // Reads the shared text and not the label, so an address that has arrived can be copied even
  // before its message has updated the label.
  const std::string text = ExternalIpShown();
  // Only an address is worth the clipboard; the "not available" text is not one.
  if (!IsIpAddressText(text)) {
    Tell("There is no external IP address to copy.", false);
    return;
  }
  auto clipboard = platform::CreateSystemClipboard();
  if (!clipboard->SetText(text)) {
    Tell("The IP address could not be copied to the clipboard.", true);
    return;
  }
  Tell("Copy Ip in the Clipboard", false);
}

void AboutPage::ShowInterface(int row) {
  if (row < 0 || !network_) return;
  ShowNetworkDialog(Owner(), *network_, static_cast<std::size_t>(row), Dialogs());
}

int AboutPage::InterfaceRows() const {
  return ListView_GetItemCount(GetDlgItem(Handle(), kInterfaceList));
}

std::string AboutPage::ExternalIpShown() const {
  // The lookup's thread may be writing the text, so a copy is taken under the lock.
  std::lock_guard lock(ipState_->mutex);
  return ipState_->text;
}

LRESULT AboutPage::CustomDraw(NMLVCUSTOMDRAW& draw) const {
  // The row of the default route's interface is drawn bold.
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
    const auto row = static_cast<std::size_t>(draw.nmcd.dwItemSpec);
    // The bounds test covers a paint that comes while DisplayData has cleared the flags or has not
    // yet pushed the row's own.
    if (row < boldRows_.size() && boldRows_[row] && boldListFont_) {
      SelectObject(draw.nmcd.hdc, boldListFont_.get());
      return CDRF_NEWFONT;
    }
  }
  return CDRF_DODEFAULT;
}

bool AboutPage::OnCommand(int id, int code) {
  if (id != kExternalIp || code != STN_DBLCLK) return false;
  CopyExternalIp();
  return true;
}

std::optional<INT_PTR> AboutPage::OnNotify(const NMHDR& header) {
  if (header.idFrom != kInterfaceList) return std::nullopt;
  if (header.code == NM_DBLCLK) {
    ShowInterface(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
    return 0;
  }
  if (header.code == NM_CUSTOMDRAW)
    return CustomDraw(const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header)));
  return std::nullopt;
}

INT_PTR AboutPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == kTrafficTimer) RefreshTraffic();
      return TRUE;
    case kIpArrived:
      SetDlgItemTextW(Handle(), kExternalIp, Utf8ToWide(ExternalIpShown()).c_str());
      return TRUE;
    case kNetworkChanged: {
      // A change comes as several notices: the list is rebuilt once the queue holds no more.
      MSG more;
      while (PeekMessageW(&more, Handle(), kNetworkChanged, kNetworkChanged, PM_REMOVE)) {
      }
      DisplayData();
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      // Only the text colour: the page's colour is the background.
      switch (GetDlgCtrlID(reinterpret_cast<HWND>(lParam))) {
        case kVersionLabel:
          SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 0, 0));
          break;
        case kWindowsLabel:
          SetTextColor(reinterpret_cast<HDC>(wParam), RGB(128, 0, 0));
          break;
        case kProverbLabel:
          SetTextColor(reinterpret_cast<HDC>(wParam), RGB(128, 128, 0));
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return SettingsPage::OnMessage(message, wParam, lParam);
}

}  // namespace corvane::settings
