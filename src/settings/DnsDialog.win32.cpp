#include "settings/DnsDialog.win32.h"

#include <memory>

#include "certificates/acme/AcmePage.h"
#include "presentation/SystemDialogs.win32.h"

namespace corvane::settings {

namespace acme = certificates::acme;

namespace {

// The dialog is laid out in pixels of a 529 x 248 client area: a place with x or y below zero
// counts from the right or bottom edge, and a width below one stretches to that far short of
// the right edge (the edits take the width the labels leave).
constexpr int kClientWidth = 529, kClientHeight = 248;
struct Spot {
  int id, x, y, width, height;
};
constexpr int kButtonWidth = 88, kButtonGap = 8, kMargin = 16;
constexpr Spot kSpots[] = {
    {DnsDialog::kDnsIntro, kMargin, 16, -kMargin, 20},
    {DnsDialog::kDnsIntro + 1, kMargin, 55, 80, 20},
    {DnsDialog::kDnsEntry, 100, 52, -kMargin, 23},
    {DnsDialog::kDnsIntro + 2, kMargin, 91, 80, 20},
    {DnsDialog::kDnsValue, 100, 88, -kMargin, 23},
    {DnsDialog::kDnsIntro + 3, kMargin, 126, -kMargin, 20},
    {DnsDialog::kDnsLine, kMargin, 148, -kMargin, 23},
    {IDOK, -(kMargin + 2 * kButtonWidth + kButtonGap), -46, kButtonWidth, 30},
    {IDCANCEL, -(kMargin + kButtonWidth), -46, kButtonWidth, 30},
};

ui::Form Layout() {
  // The template's places are no more than a start: the dialog places its controls as it opens.
  ui::Form form = ui::Form::InFont(320, 150, L"DNS Challenge", L"Segoe UI", 9);
  constexpr DWORD kReadOnly = WS_BORDER | ES_AUTOHSCROLL | ES_READONLY;
  using D = DnsDialog;
  form.Label(L"Sorry, you have to set the DNS entry yourself !", 0, 0, 10, 10, D::kDnsIntro);
  form.Label(L"DSN Entry", 0, 0, 10, 10, D::kDnsIntro + 1);
  form.Edit(D::kDnsEntry, 0, 0, 10, 10, kReadOnly, 0);
  form.Label(L"Value", 0, 0, 10, 10, D::kDnsIntro + 2);
  form.Edit(D::kDnsValue, 0, 0, 10, 10, kReadOnly, 0);
  form.Label(L"The DNS entry should look like this :", 0, 0, 10, 10, D::kDnsIntro + 3);
  form.Edit(D::kDnsLine, 0, 0, 10, 10, kReadOnly, 0);
  form.Button(IDOK, L"Done", 0, 0, 10, 10, BS_DEFPUSHBUTTON);
  form.Button(IDCANCEL, L"Not yet", 0, 0, 10, 10);
  return form;
}

}  // namespace

DnsDialog::DnsDialog(const std::string& domain, const std::string& digest,
                     std::function<void(HWND dialog)> shown)
    : entry_(acme::DnsEntryName(domain)),
      value_(digest),
      line_(acme::DnsZoneLine(entry_, digest)),
      shown_(std::move(shown)) {}

bool DnsDialog::Ask(HWND owner, ui::SystemDialogs& dialogs) {
  ui::Form form = Layout();
  return Run(owner, form, dialogs) == IDOK;
}

void DnsDialog::OnInit() {
  // Centred on the screen.
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  SetWindowPos(Handle(), nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, SWP_NOZORDER);
  Place();
  SetText(kDnsEntry, entry_);
  SetText(kDnsValue, value_);
  SetText(kDnsLine, line_);
  if (shown_) shown_(Handle());
}

void DnsDialog::Place() {
  RECT client{};
  GetClientRect(Handle(), &client);
  for (const Spot& spot : kSpots) {
    const int x = spot.x < 0 ? client.right + spot.x : spot.x;
    const int y = spot.y < 0 ? client.bottom + spot.y : spot.y;
    const int width = spot.width < 1 ? client.right + spot.width - x : spot.width;
    MoveWindow(Item(spot.id), x, y, width, spot.height, TRUE);
  }
}

bool DnsDialog::OnCommand(int id, int) {
  if (id != IDOK) return false;  // Cancel and Escape: the dialog's own "Not yet"
  EndDialog(Handle(), IDOK);
  return true;
}

INT_PTR DnsDialog::OnMessage(UINT message, WPARAM, LPARAM) {
  if (message != WM_SIZE) return FALSE;
  Place();
  return TRUE;
}

bool ShowDnsChallengeDialog(HWND owner, const std::string& domain, const std::string& digest,
                            const std::function<void(HWND dialog)>& shown,
                            ui::SystemDialogs* dialogs) {
  std::unique_ptr<ui::SystemDialogs> system;
  if (!dialogs) {
    system = presentation::CreateSystemDialogs();
    dialogs = system.get();
  }
  DnsDialog dialog(domain, digest, shown);
  return dialog.Ask(owner, *dialogs);
}

}  // namespace corvane::settings
