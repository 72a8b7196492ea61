/*
 * Shows message items in a reusable rich-edit window and short notices in a small borderless one.
 * MessageWindow::Show takes the RTF or the plain-text path, sizes the window and header through
 * Apply, fills the edit control and then brings the window up. Closing hides the window, so the
 * next message finds the same controls and fonts. Clicked links travel from OnNotify to OnLink,
 * which passes on three kinds of address. Layout sizes are 96-DPI pixels until Scale converts them
 * for the window's monitor.
 */
#include "presentation/MessageWindow.win32.h"

#include <shellapi.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/Exceptions.h"
#include "platform/win32/RichEdit.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "ui/Controls.win32.h"

namespace corvane::presentation {

namespace w = platform::win32;

namespace {

constexpr const wchar_t* kNoticeClass = L"Tform_Message";
// Header geometry in 96-DPI pixels; OnPaint scales it at each use.
constexpr int kHeaderHeight = 50, kIconLeft = 20, kIconTop = 3, kIconSize = 44;
// The text field's layout widths count 5 pixels left of the window's edge (where a border
// would hide); the field starts at the edge instead, so no letter is cut off.
constexpr int kEditInset = 5;
constexpr COLORREF kSilver = RGB(0xC0, 0xC0, 0xC0), kNavy = RGB(0, 0, 0x80);

// Both windows' classes: redrawn whole when resized, on the dialog colour.
ui::WindowClass FormClass(const wchar_t* name) {
  ui::WindowClass cls;
  cls.name = name;
  cls.style = CS_HREDRAW | CS_VREDRAW;
  // Windows accepts a system colour index plus one in place of a brush handle, so there is no
  // brush to free.
  cls.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  return cls;
}

// Colours of the INI file are Delphi colours: the high byte 0x80 names a system colour.
COLORREF ToColorRef(std::uint32_t color) {
  // 0x8000000F, for example, has index 15 and yields the current button face colour.
  if ((color & 0xFF000000u) == 0x80000000u) return GetSysColor(static_cast<int>(color & 0xFF));
  return static_cast<COLORREF>(color & 0x00FFFFFFu);
}

// The measure of the FLASH sizes: Tahoma at the message's size, in pixels at 96 DPI (the layout
// is in those pixels and scaled with the window).
TextExtent MeasureInTahoma(const std::string& text, int points) {
  w::WindowDc screen(nullptr);
  w::unique_hdc dc(CreateCompatibleDC(screen.get()));
  // Fixed at 96 DPI on purpose: Apply scales the finished layout, and using the monitor's DPI here
  // would count it twice. 8 points give 11 pixels, rounded from 10.67.
  w::unique_hfont font(CreateFontW(-MulDiv(points, 96, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma"));
  w::SelectGuard selected(dc.get(), font.get());
  const std::wstring wide = w::Utf8ToWide(text);
  SIZE size{};
  GetTextExtentPoint32W(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
  // An empty line has no width but still takes up a row, so its height comes from the font.
  if (wide.empty()) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    size.cy = metrics.tmHeight;
  }
  return {size.cx, size.cy};
}

// Returns the raw bytes without any conversion, since RTF goes to the control as it is. Failure to
// open or read throws EFileError; an empty file gives an empty string.
std::string ReadWholeFile(const std::string& path) {
  const std::wstring wide = w::Utf8ToWide(path);
  // Sharing for writing lets the file be read while another program still has it open.
  const w::unique_hfile file(CreateFileW(wide.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    throw EFileError("Cannot open file \"" + path + "\". " + w::SystemErrorText(GetLastError()));
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  BOOL ok = TRUE;
  // Success with zero bytes means the end of the file, while failure also ends the loop; ok tells
  // the two apart afterwards.
  while ((ok = ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) && got > 0)
    bytes.append(buffer, got);
  // Fetched straight after the loop, because building the error text could overwrite it.
  const DWORD error = GetLastError();
  if (!ok) throw EFileError("Cannot read file \"" + path + "\". " + w::SystemErrorText(error));
  return bytes;
}

// A read position over borrowed bytes: the string must outlive the streaming.
struct StreamSource {
  const std::string* bytes;
  std::size_t at = 0;
};

// Called by the rich edit until it is given zero bytes. With 10000 bytes and requests for 4096 it
// hands out 4096, 4096, 1808 and then 0.
DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto& source = *reinterpret_cast<StreamSource*>(cookie);
  const std::size_t left = source.bytes->size() - source.at;
  const std::size_t count = std::min(left, static_cast<std::size_t>(wanted));
  std::copy_n(source.bytes->data() + source.at, count, buffer);
  source.at += count;
  *given = static_cast<LONG>(count);
  // Zero means no error; any other value would abort the streaming.
  return 0;
}

// Compares ordinally, so the result does not depend on the user's language. The length test comes
// first because the comparison reads n characters of the text.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  const std::size_t n = wcslen(prefix);
  return text.size() >= n && CompareStringOrdinal(text.c_str(), static_cast<int>(n), prefix,
                                                  static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

}  // namespace

MessageWindow::MessageWindow(HINSTANCE instance) {
  ui::WindowArgs args;
  args.title = L"Form Message Flash";
  args.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  args.exStyle = WS_EX_DLGMODALFRAME;
  // A provisional size: the DPI is known only once the window exists, so the real size is set
  // below.
  args.width = args.height = 100;
  Create(FormClass(kClassName), args);
  RECT frame{0, 0, Scale(743), Scale(525)};
  // Turns the wanted client area into an outer size with caption and border. The styles must match
  // those given to Create, or the client area comes out wrong.
  AdjustWindowRectExForDpi(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME,
                           GetDpiForWindow(Handle()));
  SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The field starts at 52, two pixels below the 50-pixel header band. The window is its parent,
  // so Windows destroys it along with the window.
  edit_ = w::ThrowLastErrorIfNull(CreateWindowExW(
      0, w::RichEditClass(), L"",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
          ES_DISABLENOSCROLL,
      0, Scale(52), Scale(750 - kEditInset), Scale(472), Handle(), nullptr, instance, nullptr));
  headerFont_.reset(CreateFontW(-Scale(13), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH, L"Tahoma"));
  textFont_.reset(CreateFontW(-Scale(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH, L"Tahoma"));
  SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(textFont_.get()), FALSE);
  w::EnableLinks(edit_);
  SetWordWrap(false);
}

int MessageWindow::Scale(int pixels) const { return ui::ScaledFor(Handle(), pixels); }

void MessageWindow::SetWordWrap(bool on) {
  // A target line width of 1 twip turns wrapping off; none wraps at the window's edge.
  SendMessageW(edit_, EM_SETTARGETDEVICE, 0, on ? 0 : 1);
  wordWrap_ = on;
}

// Gives the window and field the message's size without moving them, so a window the user has
// dragged stays put.
void MessageWindow::Apply(const MessageLayout& layout, const std::string& title, int picture) {
  SetWindowPos(Handle(), nullptr, 0, 0, Scale(layout.windowWidth), Scale(layout.windowHeight),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(edit_, nullptr, 0, 0, Scale(layout.editWidth - kEditInset), Scale(layout.editHeight),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Kept unscaled, since OnPaint scales it when drawing the band.
  headerWidth_ = layout.headerWidth;
  header_ = w::Utf8ToWide(title);
  SetWindowTextW(Handle(), header_.c_str());
  // The current icon goes in as well, because a negative picture number keeps it.
  icon_ = HeaderIcon(picture, icon_);
  // The band is painted, not a control, so a new title or icon appears only after a repaint.
  InvalidateRect(Handle(), nullptr, TRUE);
}

void MessageWindow::Show(const PendingMessage& message) {
  // Any kind other than exactly "RTF" takes the plain-text path below.
  if (message.kind == "RTF") {
    const std::string bytes = ReadWholeFile(message.text);  // before anything changes
    SetWindowTextW(edit_, L"");
    Apply(RtfLayout(message.extraWidth), message.title, message.picture);
    // The control reaches this local through the cookie. SendMessageW returns after the streaming
    // is done, so source and bytes live long enough.
    StreamSource source{&bytes};
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, &ReadStream};
    SendMessageW(edit_, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    SetWordWrap(true);
  } else {
    const int points = message.fontSize > 0 ? message.fontSize : 8;
    const MessageLayout layout =
        FlashLayout(message.text, message.extraWidth,
                    [points](const std::string& text) { return MeasureInTahoma(text, points); });
    SetWindowTextW(edit_, L"");
    Apply(layout, message.title, message.picture);
    // The size applies to this window's text only; the system's message font is not touched.
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR | CFM_SIZE | CFM_FACE;
    format.crTextColor = ToColorRef(message.fontColor);
    // Rich edit heights are in twips, twenty to the point: 8 points are 160.
    format.yHeight = points * 20;
    lstrcpynW(format.szFaceName, L"Tahoma", LF_FACESIZE);
    SendMessageW(edit_, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    SendMessageW(edit_, EM_SETBKGNDCOLOR, 0, ToColorRef(message.backgroundColor));
    SetWindowTextW(edit_, w::Utf8ToWide(FlashDisplayText(message.text)).c_str());
    // SCF_ALL affects text already in the control, so this has to follow SetWindowTextW; the
    // default format was set before it.
    SendMessageW(edit_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
  }
  // The caret goes to the start and is scrolled into view, so a long message opens at its first
  // line.
  SendMessageW(edit_, EM_SETSEL, 0, 0);
  SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
  // A hidden window is centred on the primary screen, while one already in view keeps its place.
  // The frame is read after Apply, so the centring uses the new size: 760 pixels on a 1920-pixel
  // screen start at 580.
  if (!IsWindowVisible(Handle()) || !placed_) {
    RECT frame{};
    GetWindowRect(Handle(), &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(Handle(), nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    placed_ = true;
  }
  ShowWindow(Handle(), SW_SHOWNORMAL);
  SetForegroundWindow(Handle());
}

void MessageWindow::OnLink(const ENLINK& notice) {
  const std::wstring address = w::ClickedLink(notice);
  // Only addresses a browser or mail program takes: the text may come from any RTF file.
  if (address.empty() ||
      !(StartsWithNoCase(address, L"http://") || StartsWithNoCase(address, L"https://") ||
        StartsWithNoCase(address, L"mailto:")))
    return;
  // A set openLink replaces the shell. ShellExecuteW would also start programs and open files, so
  // the scheme test must stay ahead of it.
  if (openLink)
    openLink(address);
  else
    ShellExecuteW(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void MessageWindow::OnPaint(ui::PaintDc& paint) {
  HDC dc = paint.get();
  RECT band{0, 0, Scale(headerWidth_), Scale(kHeaderHeight)};
  w::unique_hbrush silver(CreateSolidBrush(kSilver));
  FillRect(dc, &band, silver.get());
  // The order is the meaning of the picture number: 2, for instance, shows the error icon.
  static const std::array<LPCWSTR, 5> kIcons = {IDI_INFORMATION, IDI_WARNING, IDI_ERROR,
                                                IDI_QUESTION, IDI_APPLICATION};
  // The range test guards the array index. Icons loaded with a null instance are shared by the
  // system and must not be destroyed.
  if (icon_ >= 0 && icon_ < static_cast<int>(kIcons.size()))
    if (HICON icon = LoadIconW(nullptr, kIcons[static_cast<std::size_t>(icon_)]))
      DrawIconEx(dc, Scale(kIconLeft), Scale(kIconTop), icon, Scale(kIconSize), Scale(kIconSize), 0,
                 nullptr, DI_NORMAL);
  w::SelectGuard font(dc, headerFont_.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kNavy);
  // The title is centred in the band beside the icon, so a narrow message never covers it.
  RECT title = band;
  title.left = Scale(kIconLeft + kIconSize + 4);
  // The text starts at 20 + 44 + 4 = 68 and keeps at least 40 pixels: a band 90 wide would leave
  // 22, so the right edge moves out to 108.
  title.right = std::max(title.right, title.left + Scale(40));
  DrawTextW(dc, header_.c_str(), -1, &title,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

std::optional<LRESULT> MessageWindow::OnNotify(const NMHDR& header) {
  if (header.hwndFrom != edit_ || header.code != EN_LINK) return std::nullopt;
  // Valid because an ENLINK begins with its NMHDR, and the code was checked first.
  OnLink(reinterpret_cast<const ENLINK&>(header));
  return 0;
}

void MessageWindow::OnClose() {
  // Reused by the next message.
  ShowWindow(Handle(), SW_HIDE);
}

NoticeWindow::NoticeWindow(HINSTANCE) {
  ui::WindowArgs args;
  args.style = WS_POPUP;
  args.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  args.x = args.y = 0;
  args.width = 247;
  args.height = 58;
  Create(FormClass(kNoticeClass), args);
  // Sized again after creation, as the scale factor comes from the window itself.
  SetWindowPos(Handle(), nullptr, 0, 0, ui::ScaledFor(Handle(), 247), ui::ScaledFor(Handle(), 58),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  font_.reset(CreateFontW(-ui::ScaledFor(Handle(), 13), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH, L"MS Sans Serif"));
}

// Replaces the text and centres the notice above other windows without activating it, so the
// keyboard focus stays where it was.
void NoticeWindow::Show(const std::string& text) {
  text_ = w::Utf8ToWide(text);
  RECT frame{};
  GetWindowRect(Handle(), &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  SetWindowPos(Handle(), HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // A notice already on screen would otherwise keep its old text, as neither its size nor its
  // visibility changes.
  InvalidateRect(Handle(), nullptr, TRUE);
  // Paints at once instead of waiting for the message loop, so the text is visible even if the
  // caller goes on working.
  UpdateWindow(Handle());
}

// Hides without destroying, so Show can be called again.
void NoticeWindow::Close() { ShowWindow(Handle(), SW_HIDE); }

// With no system frame, the window draws its own raised edge over the filled background. The text
// is held to one line and ends in an ellipsis when it is too long.
void NoticeWindow::OnPaint(ui::PaintDc& paint) {
  RECT area{};
  GetClientRect(Handle(), &area);
  FillRect(paint.get(), &area, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(paint.get(), &area, EDGE_RAISED, BF_RECT);
  w::SelectGuard font(paint.get(), font_.get());
  SetBkMode(paint.get(), TRANSPARENT);
  SetTextColor(paint.get(), GetSysColor(COLOR_BTNTEXT));
  DrawTextW(paint.get(), text_.c_str(), -1, &area,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

}  // namespace corvane::presentation
