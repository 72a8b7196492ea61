#include "settings/DnsDialog.win32.h"

#include <memory>

#include "certificates/acme/AcmePage.h"
#include "presentation/SystemDialogs.win32.h"

namespace corvane::settings {

namespace acme = certificates::acme;

namespace {

// The dialog's controls in their order, placed in pixels of a 529 x 248 client area: an x or y
// below zero counts from the right or bottom edge, and a width below one stretches to that far
// short of the right edge (the edits take the width the labels leave).
constexpr int kClientWidth = 529, kClientHeight = 248;
constexpr int kButtonWidth = 88, kButtonGap = 8, kMargin = 16;
enum class Kind { Label, Field, Button };
struct Part {
  Kind kind;
  int id;
  const wchar_t* text;
  int x, y, width, height;
};
constexpr Part kParts[] = {
    {Kind::Label, DnsDialog::kDnsIntro, L"Sorry, you have to set the DNS entry yourself !", kMargin,
     16, -kMargin, 20},
    {Kind::Label, DnsDialog::kDnsIntro + 1, L"DSN Entry", kMargin, 55, 80, 20},
    {Kind::Field, DnsDialog::kDnsEntry, L"", 100, 52, -kMargin, 23},
    {Kind::Label, DnsDialog::kDnsIntro + 2, L"Value", kMargin, 91, 80, 20},
    {Kind::Field, DnsDialog::kDnsValue, L"", 100, 88, -kMargin, 23},
    {Kind::Label, DnsDialog::kDnsIntro + 3, L"The DNS entry should look like this :", kMargin, 126,
     -kMargin, 20},
    {Kind::Field, DnsDialog::kDnsLine, L"", kMargin, 148, -kMargin, 23},
    {Kind::Button, IDOK, L"Done", -(kMargin + 2 * kButtonWidth + kButtonGap), -46, kButtonWidth,
     30},
    {Kind::Button, IDCANCEL, L"Not yet", -(kMargin + kButtonWidth), -46, kButtonWidth, 30},
};

ui::Form Layout() {
  // The template's places are no more than a start: the dialog places its controls as it opens.
  ui::Form form = ui::Form::InFont(320, 150, L"DNS Challenge", L"Segoe UI", 9);
  for (const Part& part : kParts) {
    switch (part.kind) {
      case Kind::Label:
        form.Label(part.text, 0, 0, 10, 10, part.id);
        break;
      case Kind::Field:  // read-only: for copying
        form.Edit(part.id, 0, 0, 10, 10, WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, 0);
        break;
      case Kind::Button:
        form.Button(part.id, part.text, 0, 0, 10, 10,
                    part.id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
    }
  }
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
  for (const Part& part : kParts) {
    const int x = part.x < 0 ? client.right + part.x : part.x;
    const int y = part.y < 0 ? client.bottom + part.y : part.y;
    const int width = part.width < 1 ? client.right + part.width - x : part.width;
    MoveWindow(Item(part.id), x, y, width, part.height, TRUE);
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
