/*
 * Runs the settings page that makes, loads, trusts and installs certificates. The page is a tab
 * control over four child dialogs, which hand their commands and messages back to it; Control
 * finds a field by searching them, so they must exist before a field is read or set. The fields
 * travel together as one SelfCertForm between the registry, the controls and the certificate
 * engine. Slow work passes through StartJob: a closure runs on another thread and returns a second
 * closure, which JobDone runs on the page's thread to change the controls. One job runs at a time,
 * guarded by busy_.
 */
#include "settings/SelfCertPage.win32.h"

// clang-format off
#include <commctrl.h>
// clang-format on

#include <initializer_list>
#include <mutex>
#include <optional>

#include "certificates/CertificateEngine.h"
#include "core/TextFile.h"
#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "settings/CaLogWindow.win32.h"
#include "ui/Controls.win32.h"

namespace corvane::settings {

namespace {

using platform::win32::Utf8ToWide;
using platform::win32::WideToUtf8;
namespace cert = certificates;

// Handed to the job in StartJob as the message that reports its end; OnMessage answers it with
// JobDone.
constexpr UINT kJobFinished = WM_APP + 40;
constexpr COLORREF kRed = RGB(0xFF, 0, 0), kYellow = RGB(0xFF, 0xFF, 0);
// Pairs of caption and patterns, each part ended by NUL. The NUL that C++ adds after the literal
// follows the written one and makes the double NUL that ends the list.
constexpr const wchar_t* kCertFilter =
    L"Certs *.pem;*.cer;*.crt;*.der;*.p12;*.pfx;*.p7*;*.spc\0*.pem;*.cer;*.crt;*.der;*.p12;*.pfx;"
    L"*.p7*;*.spc\0All Files *.*\0*.*\0";
constexpr const wchar_t* kPfxFilter = L"Certificate (*.pfx)\0*.PFX\0";
constexpr char kOwnCaStart[] =
    "CA Information\r\nFirst load the Certificate Authority to create an SSL Certificate.\n\rDo "
    "not forget to enter its Password.";

// A caption's position is the value kept in the form: AES256 is item 5, has the id kCipherFirst +
// 5 and is read back as 5. Reordering the list would change the meaning of values already saved.
const wchar_t* const kCipherCaptions[] = {L"None",   L"Triple DES", L"IDEA",
                                          L"AES128", L"AES192",     L"AES256"};
const wchar_t* const kKeyTypeCaptions[] = {
    L"RSA 1,024 bits (level 1 - 80 bits)", L"RSA 2,048 bits (level 2 - 112 bits)",
    L"RSA 3,072 bits (level 3 - 128 bits, NIST min)", L"RSA 4,096 bits (level 3 - 128 bits)"};
// The position is again the stored value, so SHA256 is 2. AddRadioGroup gets the number of
// captions as a plain 9, which must agree with cert::kDigestChoices, used when the buttons are
// read.
const wchar_t* const kDigestCaptions[] = {L"SHA1 (old)", L"SHA224",   L"SHA256",
                                          L"SHA384",     L"SHA512",   L"SHA3_224",
                                          L"SHA3_256",   L"SHA3_384", L"SHA3_512"};
const wchar_t* const kSerialCaptions[] = {L"Random", L"Sequential"};

struct SubjectField {
  const wchar_t* caption;
  WORD id;
  short width;
};
// BuildPropertiesPage lays these out from top to bottom, so the order here is the order on the
// screen and of the tab key. Widths are in dialog units.
constexpr SubjectField kSubjectFields[] = {
    {L"Country Code", SelfCertPage::kCountry, 24},
    {L"Organization Name", SelfCertPage::kOrganization, 150},
    {L"Organizational Unit", SelfCertPage::kUnit, 150},
    {L"Address", SelfCertPage::kAddress, 150},
    {L"Locality", SelfCertPage::kLocality, 150},
    {L"State/County", SelfCertPage::kState, 150},
    {L"Email", SelfCertPage::kEmail, 150},
    {L"Cert Period days", SelfCertPage::kValidity, 24},
};

// WS_GROUP on an edit ends the group of radio buttons created before it, which keeps the arrow
// keys within those buttons.
constexpr DWORD kFlatEdit = WS_BORDER | ES_AUTOHSCROLL | WS_GROUP;
// The page's notes: read-only text, not a stop of the tab key.
constexpr DWORD kMemoStyle = WS_BORDER | ES_MULTILINE | ES_READONLY;

// Fills the columns from top to bottom, then from left to right. Item i gets the id firstId + i,
// so the ids of a group must be consecutive; Choice and SetChoice count on the same rule.
void AddRadioGroup(ui::Form& form, const wchar_t* caption, short x, short y, short width,
                   short columns, const wchar_t* const* items, int count, WORD firstId) {
  // Rounds up, so a last column may be shorter. Nine digests in 2 columns give (9 + 1) / 2 = 5
  // rows and a box 14 + 55 = 69 high; item 5, SHA3_224, then starts the second column at row 0.
  const short rows = static_cast<short>((count + columns - 1) / columns);
  form.Group(caption, x, y, width, static_cast<short>(14 + rows * 11));
  const short columnWidth = static_cast<short>((width - 12) / columns);
  for (int i = 0; i < count; ++i) {
    form.Radio(firstId + i, items[i], static_cast<short>(x + 6 + (i / rows) * columnWidth),
               static_cast<short>(y + 11 + (i % rows) * 11), columnWidth, i == 0);
  }
}

// Buttons side by side: each at its own x, all of one height.
struct ButtonSpot {
  WORD id;
  const wchar_t* caption;
  short x, width;
};
void ButtonRow(ui::Form& form, short y, short height, std::initializer_list<ButtonSpot> buttons) {
  for (const ButtonSpot& button : buttons)
    form.Button(button.id, button.caption, button.x, y, button.width, height);
}

void Memo(ui::Form& form, int id, const wchar_t* text, short x, short y, short w, short h) {
  form.Control(L"EDIT", id, x, y, w, h, kMemoStyle, 0, text);
}

void BuildDomainPage(ui::Form& form) {
  using P = SelfCertPage;
  form.Label(L"Certificate Domain Common Name", 8, 6, 200, 9);
  form.Edit(P::kCommonName, 8, 16, 200, 13, kFlatEdit, 0);
  form.Button(P::kClearDomains, L"Clear Domains", 214, 15, 70, 15);
  form.Label(L"Private Key File Password", 8, 34, 200, 9);
  form.Edit(P::kKeyPassword, 8, 44, 200, 13, kFlatEdit | ES_PASSWORD, 0);
  form.Label(L"Local Server IPv4 or IPv6", 8, 62, 200, 9);
  // The height of a combo box includes its opened list, so 100 is mostly the room for the choices,
  // not the size of the closed field.
  form.Control(WC_COMBOBOXW, P::kWebIp, 8, 72, 200, 100,
               WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_GROUP);
  AddRadioGroup(form, L"Private Key File Encryption", 8, 90, 200, 2, kCipherCaptions, 6,
                P::kCipherFirst);
  Memo(form, P::kDomainInfo,
       L"For SSL Domain Name\r\nEx: mysite.internal\r\nFor CA Common Name\r\nEx: "
       L"Zeffoserver sign cert",
       8, 142, 200, 44);
  form.Label(L"Certificate SAN (Subject Alternate Names)", 296, 6, 220, 9);
  // LVS_EDITLABELS makes the cells editable in place. A list view edits the text of its first
  // column only, which is enough here as the grid has just one.
  form.Control(WC_LISTVIEWW, P::kSanGrid, 296, 16, 220, 170,
               WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS |
                   LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_GROUP);
}

void BuildPropertiesPage(ui::Form& form) {
  using P = SelfCertPage;
  AddRadioGroup(form, L"Private Key Type and Size", 8, 4, 196, 1, kKeyTypeCaptions, 4,
                P::kKeyTypeFirst);
  // The y values follow from the box heights: four key types take 14 + 44 = 58 from y 4 and end at
  // 62, this box takes 69 from 64 and ends at 133, and the next starts at 135. A choice that adds
  // a row means moving what lies below.
  AddRadioGroup(form, L"Sign Digest Type", 8, 64, 196, 2, kDigestCaptions, 9, P::kDigestFirst);
  AddRadioGroup(form, L"Serial Number Type", 8, 135, 196, 2, kSerialCaptions, 2, P::kSerialFirst);
  short y = 6;
  for (const SubjectField& field : kSubjectFields) {
    form.Label(field.caption, 214, static_cast<short>(y + 2), 70, 9);
    form.Edit(field.id, 286, y, field.width, 13, kFlatEdit, 0);
    y = static_cast<short>(y + 17);
  }
  // The loop leaves y one step below the last field: eight fields from 6 in steps of 17 end with y
  // at 142, so the button stands at 144 and moves along when a field is added to the table.
  form.Button(P::kClearProperties, L"Clear Properties", 286, static_cast<short>(y + 2), 80, 15);
  Memo(form, P::kPropertiesInfo,
       L"The default value for the RSA\r\nis 2048 Bits.\r\n\r\nThe default value for the "
       L"SHA\r\nis SHA256.\r\n\r\nThe default value for the SERIAL\r\nis RANDOM.",
       446, 6, 104, 84);
  Memo(form, P::kFieldsInfo, L"To create a CA certificate \r\n\r\nplease complete all fields.",
       446, 96, 104, 30);
}

void BuildCreatePage(ui::Form& form) {
  using P = SelfCertPage;
  form.Group(L"Own Certificate Authority - for signing certificates", 6, 2, 330, 118);
  // A picker of 0 means a field without a "..." button; it is then 120 wide instead of 208.
  const struct {
    const wchar_t* caption;
    WORD edit;
    WORD picker;
    DWORD extra;
  } rows[] = {{L"CA Certificate", P::kCaCertFile, P::kSelectCaCert, 0},
              {L"CA Private Key File", P::kCaKeyFile, P::kSelectCaKey, 0},
              {L"CA Private Key Password", P::kCaPassword, 0, ES_PASSWORD}};
  short y = 14;
  for (const auto& row : rows) {
    form.Label(row.caption, 12, static_cast<short>(y + 2), 86, 9);
    form.Edit(row.edit, 100, y, row.picker ? 208 : 120, 13, kFlatEdit | row.extra, 0);
    if (row.picker) form.Button(row.picker, L"...", 310, y, 20, 13);
    y = static_cast<short>(y + 17);
  }
  form.Label(L"To create an SSL Certificate select the CA and its password", 12, 66, 318, 9,
             P::kCaHint);
  ButtonRow(form, 80, 15,
            {{P::kLoadCa, L"Load CA Cert", 12, 70},
             {P::kClearCa, L"Clear CA Cert", 88, 70},
             {P::kTrustCa, L"Trust this CA", 164, 80},
             {P::kUntrustCa, L"Remove trust", 250, 80}});
  // SS_NOPREFIX shows an ampersand in a certificate's name as it is, instead of underlining the
  // next letter.
  form.Label(L"CA Information", 342, 6, 210, 56, P::kOwnCaLabel, SS_LEFT | SS_NOPREFIX);

  ButtonRow(
      form, 126, 16,
      {{P::kCreateCa, L"Create CA Cert", 12, 80}, {P::kCreateServer, L"Create SSl Cert", 98, 80}});
  Memo(form, P::kCreateInfo,
       L"Create a CA \r\ncertificate first.\r\n\r\nCreate an SSL Cert \r\nwith the CA Cert.", 186,
       124, 80, 44);
  ButtonRow(
      form, 148, 15,
      {{P::kExternalLog, L"External Log", 12, 80}, {P::kClearLog, L"Clear Verify Log", 98, 80}});
  // Shown while a certificate is being made.
  form.Control(PROGRESS_CLASSW, P::kWorking, 12, 172, 254, 8, PBS_MARQUEE);
  // Empty until SetBusy writes the status of the running job here, and emptied again when the job
  // ends.
  form.Label(L"", 12, 183, 254, 9, P::kWorkingText);

  form.Group(L"Managing Certificates in the Store", 342, 68, 210, 76);
  form.Button(P::kImportPfx, L"Install Certificate in Store", 350, 80, 194, 17);
  form.Button(P::kManageUser, L"Manage Certificates LU", 350, 100, 194, 17);
  form.Button(P::kManageMachine, L"Manage Certificates LC", 350, 120, 194, 17);

  // What "Create CA Cert" limits the new CA to, when ticked.
  form.Check(P::kLimitNames, L"Limit this CA to these names", 342, 150, 210, 10, WS_GROUP);
  // ES_WANTRETURN lets Enter start a new line in the box instead of pressing the dialog's default
  // button.
  form.Edit(P::kPermittedNames, 342, 162, 210, 44,
            WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_GROUP, 0);
}

void BuildLogPage(ui::Form& form) {
  // The size is only a start: Layout stretches the log over its whole sub-page.
  form.Control(L"EDIT", SelfCertPage::kLog, 2, 2, 200, 100,
               WS_BORDER | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL |
                   ES_AUTOVSCROLL);
}

// A file dialog's filter: pairs of texts, each ended by NUL, the list by one more.
std::wstring FilterText(const wchar_t* pairs) {
  // Stops at the first of two NULs in a row, so the text must end in such a pair or the loop runs
  // past it. For "A\0B\0\0" n stops at 3 and 5 characters are copied.
  std::size_t n = 0;
  while (pairs[n] || pairs[n + 1]) ++n;
  // The length is given because a constructor without it would stop at the first NUL and keep one
  // caption only.
  return std::wstring(pairs, n + 2);
}

std::string EditText(HWND edit) { return WideToUtf8(ui::WindowText(edit)); }

// The log's memos take each message the same way.
void AppendTo(HWND memo, const std::string& message) {
  // Control gives null for an id it cannot find; the message is then dropped for this memo.
  if (!memo) return;
  // The memo's text is itself the log's store: it is read back, extended by AppendToLog and
  // written again as a whole.
  const std::wstring text = Utf8ToWide(cert::AppendToLog(EditText(memo), message));
  SetWindowTextW(memo, text.c_str());
  // Setting the text puts the view back at the top, so a one-line message scrolls to the end; the
  // count is merely larger than the log is long, and the control stops at its last line. A message
  // with a line break leaves the view at the top.
  if (message.find('\n') == std::string::npos) SendMessageW(memo, EM_LINESCROLL, 0, 999999);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The page

// Work on its own thread: a key takes seconds to make, and a file from elsewhere decides how
// long its own check takes (its PKCS#12 iteration counts). The thread may outlive the page (the
// window closed while a 4096-bit key was generated): it then finishes its files and tells no
// one. What it leaves in `finish` is what the page shows, on the page's thread.
const std::vector<std::wstring>& SelfCertPage::SubPageCaptions() {
  // The index of a caption is the index of its tab, of its builder in OnInit and of its window in
  // subPages_; the three must keep one order.
  static const std::vector<std::wstring> captions = {
      L"Certificate Domain Name", L" Properties and Certificate Authority ",
      L" Create and Save New Certificate ", L"Verify Log"};
  return captions;
}

// The page's own template holds the tab control alone. The sub-pages are created in OnInit, once
// the page has a window to be their parent.
void SelfCertPage::Build(ui::Form& form) {
  form.Control(WC_TABCONTROLW, kPager, 2, 2, 562, 232, WS_TABSTOP | WS_CLIPSIBLINGS);
}

// A sub-page: a child dialog of the page, whose messages the page answers.
class SelfCertPage::SubDialog final : public ui::Dialog {
 public:
  explicit SubDialog(SelfCertPage& page) : page_(page) {}
  void OnHandlerError(const std::exception& error) noexcept override { page_.SubPageError(error); }

 private:
  // Reports each command as handled, also the notices edits send while the user types; Command
  // sorts out those that are not clicks.
  bool OnCommand(int id, int code) override {
    page_.Command(static_cast<WORD>(id), static_cast<WORD>(code));
    return true;
  }
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    return page_.OnSubPageMessage(message, wParam, lParam);
  }

  // Not owned, and used by each handler here, so a SubDialog must not outlive its page.
  SelfCertPage& page_;
};

// The pickers start with the wide filter; InstallPfx replaces it later.
SelfCertPage::SelfCertPage(SelfCertPageHooks hooks)
    : hooks_(std::move(hooks)), fileFilter_(FilterText(kCertFilter)) {}

void SelfCertPage::OnInit() {
  // Kept by the page because OnSubPageMessage hands it to Windows on each repaint of the CA label,
  // and Windows does not take it over.
  yellow_.reset(CreateSolidBrush(kYellow));
  pager_ = GetDlgItem(Handle(), kPager);
  for (std::size_t i = 0; i < SubPageCaptions().size(); ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    // A copy, as pszText wants a writable buffer and the captions are const.
    std::wstring caption = SubPageCaptions()[i];
    item.pszText = caption.data();
    TabCtrl_InsertItem(pager_, static_cast<int>(i), &item);
  }
  // In the order of SubPageCaptions. The log has to stay last, since Layout takes the last
  // sub-page for it.
  void (*const builders[])(ui::Form&) = {&BuildDomainPage, &BuildPropertiesPage,
                                          &BuildCreatePage, &BuildLogPage};
  for (auto* build : builders) {
    ui::Form form = ui::Form::ChildPage(556, 210);
    build(form);
    auto& sub = subDialogs_.emplace_back(std::make_unique<SubDialog>(*this));
    sub->Create(Handle(), form, Dialogs());
    subPages_.push_back(sub->Handle());
  }
  SendMessageW(Control(kKeyPassword), EM_SETPASSWORDCHAR, L'*', 0);
  SendMessageW(Control(kCaPassword), EM_SETPASSWORDCHAR, L'*', 0);
  // Three digits allow up to 999 days. The limit holds for typing and pasting; a longer text set
  // by the program, such as a saved one, is not cut.
  SendMessageW(Control(kValidity), EM_LIMITTEXT, 3, 0);
  // Zero asks for the largest size the control can take, not for an empty log.
  SendMessageW(Control(kLog), EM_SETLIMITTEXT, 0, 0);
  // The marquee is started once and then left on; SetBusy merely shows or hides the bar.
  SendMessageW(Control(kWorking), PBM_SETMARQUEE, TRUE, 30);
  ShowWindow(Control(kWorking), SW_HIDE);
  // The SAN grid: one column under its header, a row per name.
  HWND grid = Control(kSanGrid);
  ListView_SetExtendedListViewStyle(grid, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 320;
  std::wstring header = L"Domain Name";
  column.pszText = header.data();
  ListView_InsertColumn(grid, 0, &column);
  if (hooks_.attachHint) {
    hooks_.attachHint(Control(kManageUser), "Manage the certificates of the local user");
    hooks_.attachHint(Control(kManageMachine), "Manage the certificates of the local computer");
  }
  // Installing and the consoles need an administrator: the buttons say so.
  for (int id : {kImportPfx, kManageUser, kManageMachine})
    SendMessageW(Control(id), BCM_SETSHIELD, 0, TRUE);

  folder_ = cert::CertificateFolder(hooks_.programFolder);
  // A folder that cannot be created does not keep the page from opening.
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  // These come after the loop above: Layout needs the list of sub-pages and LoadForm needs their
  // controls.
  Layout();
  LoadForm();
  ShowSubPage(0);
}

SelfCertPage::~SelfCertPage() {
  // Its result is not taken any more, so a closure that still holds the page's address is never
  // run.
  job_.reset();  // posts nothing more
  // The sub-pages go with the page object: a message reaching them later would find no page.
  subDialogs_.clear();
}

void SelfCertPage::Layout() {
  RECT area{};
  GetClientRect(Handle(), &area);
  SetWindowPos(pager_, nullptr, 2, 2, area.right - 4, area.bottom - 4, SWP_NOZORDER);
  ui::FitPagesToTabs(pager_, subPages_);
  // Measured after FitPagesToTabs, which sizes the sub-pages; read earlier, the log would get the
  // old size.
  RECT logArea{};
  GetClientRect(subPages_.back(), &logArea);
  MoveWindow(Control(kLog), 0, 0, logArea.right, logArea.bottom, TRUE);
}

// Selecting a tab from code sends no TCN_SELCHANGE, so the windows are switched here. For the same
// reason the call from OnNotify does not come back to itself.
void SelfCertPage::ShowSubPage(int index) {
  TabCtrl_SetCurSel(pager_, index);
  for (std::size_t i = 0; i < subPages_.size(); ++i)
    ShowWindow(subPages_[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

// The first sub-page that has the id wins, so ids must be unique across all four. The tab control
// is a child of the page itself and is not found here.
HWND SelfCertPage::Control(int id) const {
  for (HWND sub : subPages_) {
    if (HWND control = GetDlgItem(sub, id)) return control;
  }
  return nullptr;
}

std::string SelfCertPage::Text(int id) const { return EditText(Control(id)); }

void SelfCertPage::SetText(int id, const std::string& text) {
  SetWindowTextW(Control(id), Utf8ToWide(text).c_str());
}

// Gives the index of the checked button, or -1 when none is checked. SetChoice with -1 clears the
// group, so an empty choice survives the way through a form.
int SelfCertPage::Choice(int first, int count) const {
  for (int i = 0; i < count; ++i) {
    if (SendMessageW(Control(first + i), BM_GETCHECK, 0, 0) == BST_CHECKED) return i;
  }
  return -1;
}

// Sets the state of each button, because BM_SETCHECK, unlike a click, does not clear the others in
// the group.
void SelfCertPage::SetChoice(int first, int count, int index) {
  for (int i = 0; i < count; ++i)
    SendMessageW(Control(first + i), BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Empty cells are returned too, so the result has one entry per row and SetSanRows can restore the
// same grid.
std::vector<std::string> SelfCertPage::SanRows() const {
  HWND grid = Control(kSanGrid);
  std::vector<std::string> rows;
  const int count = ListView_GetItemCount(grid);
  for (int i = 0; i < count; ++i) {
    // Holds 1023 characters and the closing NUL; a longer cell is cut.
    wchar_t text[1024] = {};
    ListView_GetItemText(grid, i, 0, text, 1024);
    rows.push_back(WideToUtf8(text));
  }
  return rows;
}

// Makes the grid match the list while reusing rows: existing ones get new text, further ones are
// added, surplus ones go. With 9 rows shown and 3 given, rows 0 to 2 are rewritten and 8 down to 3
// deleted.
void SelfCertPage::SetSanRows(const std::vector<std::string>& rows) {
  HWND grid = Control(kSanGrid);
  const int count = ListView_GetItemCount(grid);
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    std::wstring text = Utf8ToWide(rows[static_cast<std::size_t>(i)]);
    if (i >= count) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = text.data();
      ListView_InsertItem(grid, &item);
    } else {
      ListView_SetItemText(grid, i, 0, text.data());
    }
  }
  // Deletes from the end, as removing a row moves up those after it and would shift the indexes
  // still to come.
  for (int i = count - 1; i >= static_cast<int>(rows.size()); --i) ListView_DeleteItem(grid, i);
}

namespace {

// The form's fields that a control shows as it is: its texts and its radio groups.
struct TextField {
  WORD id;
  std::string cert::SelfCertForm::*field;
};
using F = cert::SelfCertForm;
using P = SelfCertPage;
// ReadForm and ShowForm both walk this table, so one line here makes a field both read and shown.
// The SAN rows and the name limits are not plain fields and are handled apart in both.
const TextField kTextFields[] = {
    {P::kCommonName, &F::commonName},
    {P::kKeyPassword, &F::keyPassword},
    {P::kWebIp, &F::webIp},
    {P::kCountry, &F::country},
    {P::kOrganization, &F::organization},
    {P::kUnit, &F::unit},
    {P::kAddress, &F::address},
    {P::kLocality, &F::locality},
    {P::kState, &F::state},
    {P::kEmail, &F::email},
    {P::kValidity, &F::validity},
    {P::kCaCertFile, &F::caCertFile},
    {P::kCaKeyFile, &F::caKeyFile},
    {P::kCaPassword, &F::caPassword},
};
// A run of radio buttons with consecutive ids, kept in the form as an index.
struct ChoiceField {
  WORD first;
  int count;
  int cert::SelfCertForm::*field;
};
// The counts come from the engine's constants, while the builders pass their own numbers; a new
// choice needs a change in both places and a caption.
const ChoiceField kChoiceFields[] = {
    {P::kCipherFirst, cert::kCipherChoices, &F::cipher},
    {P::kKeyTypeFirst, cert::kKeyTypeChoices, &F::keyType},
    {P::kDigestFirst, cert::kDigestChoices, &F::digest},
    {P::kSerialFirst, cert::kSerialChoices, &F::serialType},
};

}  // namespace

// Takes the controls as they stand, without checking them; the checks come with
// AuthorityRequestFrom and ServerRequestFrom.
cert::SelfCertForm SelfCertPage::ReadForm() const {
  cert::SelfCertForm form;
  for (const TextField& text : kTextFields) form.*text.field = Text(text.id);
  for (const ChoiceField& choice : kChoiceFields)
    form.*choice.field = Choice(choice.first, choice.count);
  form.sanRows = SanRows();
  form.limitNames = SendMessageW(Control(kLimitNames), BM_GETCHECK, 0, 0) == BST_CHECKED;
  form.permittedNames = cert::PermitBoxLines(Text(kPermittedNames));
  return form;
}

void SelfCertPage::ShowForm(const cert::SelfCertForm& form) {
  for (const TextField& text : kTextFields) SetText(text.id, form.*text.field);
  for (const ChoiceField& choice : kChoiceFields)
    SetChoice(choice.first, choice.count, form.*choice.field);
  SetSanRows(form.sanRows);
  SendMessageW(Control(kLimitNames), BM_SETCHECK, form.limitNames ? BST_CHECKED : BST_UNCHECKED, 0);
  SetText(kPermittedNames, cert::PermitBoxText(form.permittedNames));
}

void SelfCertPage::LoadForm() {
  cert::SelfCertForm form;
  form.webIp = "127.0.0.1";
  // Nine empty rows to type into, as the page has no command that adds one.
  form.sanRows.assign(9, std::string());
  if (hooks_.registry) {
    try {
      // Replaces the whole form, defaults included. If the load throws, the assignment does not
      // happen and the defaults above stay.
      form = cert::LoadSelfCertForm(*hooks_.registry, hooks_.keyPath);
    } catch (const std::exception&) {
      // A key that cannot be read: the page starts from its defaults.
    }
  }
  ShowForm(form);
  SetText(kOwnCaLabel, kOwnCaStart);
  HWND combo = Control(kWebIp);
  // The converted text is a temporary that lives until SendMessageW returns; that is enough, as
  // the combo box keeps its own copy.
  for (const std::string& choice : hooks_.webIpChoices)
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(choice).c_str()));
  SetText(kWebIp, form.webIp);
  const std::string line = "SSL/TLS DLL: " + cert::OpenSslVersionText() +
                           ", linked into the program (no library files are loaded)";
  AddLog(line);
  // The external window starts with that line alone, as the page's log does.
  SetWindowTextW(CaLogWindow::Instance().Memo(), Utf8ToWide(line).c_str());
}

// Stores the fields even when they would not pass for a certificate, so unfinished input is kept.
// Without a registry it does nothing.
void SelfCertPage::Save() {
  if (!hooks_.registry) return;
  try {
    cert::SaveSelfCertForm(*hooks_.registry, hooks_.keyPath, ReadForm(), hooks_.protect);
  } catch (const std::exception&) {
    // A refused write loses the page's fields, nothing else.
  }
}

// Each memo is extended from its own text, so the two logs stay alike only as long as they are
// changed together; kClearLog empties both for that reason.
void SelfCertPage::AddLog(const std::string& text) {
  AppendTo(Control(kLog), text);
  AppendTo(CaLogWindow::Instance().Memo(), text);
}

// True means go on, false that the user cancelled. An empty answer also gives true, so a caller
// that must have a password checks again, as CreateAuthority does. The answer goes into the field,
// so callers read the form after this call, not before.
bool SelfCertPage::AskIfEmpty(int passwordId) {
  if (!Text(passwordId).empty()) return true;
  const auto answer = AskPassword(std::string(cert::kEmptyPasswordText));
  if (!answer) return false;
  SetText(passwordId, *answer);
  return true;
}

// Only the buttons that start a job are disabled. Fields and pickers stay usable, which is why the
// jobs work on copies of what they need.
void SelfCertPage::SetBusy(bool busy, const std::string& status) {
  busy_ = busy;
  for (int id : {kCreateCa, kCreateServer, kLoadCa, kImportPfx, kTrustCa, kUntrustCa})
    EnableWindow(Control(id), busy ? FALSE : TRUE);
  ShowWindow(Control(kWorking), busy ? SW_SHOW : SW_HIDE);
  SetText(kWorkingText, status);
}

// The work must not touch the page or its controls: it runs on another thread and may outlast
// them. It returns what is to be shown as a closure. Callers check busy_ first, because the
// assignment below replaces a job that is still there.
void SelfCertPage::StartJob(std::function<std::function<void()>()> work,
                            const std::string& status) {
  SetBusy(true, status);
  // The closures the work leaves run only from JobDone, while the page is there.
  job_ = std::make_unique<ui::WindowJob<std::function<void()>>>(
      Handle(), kJobFinished,
      [this, work = std::move(work)](std::stop_token, const ui::WindowLink&) {
        // An exception cannot cross to the page's thread by itself, so it becomes a closure that
        // shows the error. Its text is copied, as the exception is gone by the time the closure
        // runs.
        try {
          return work();
        } catch (const std::exception& e) {
          return std::function<void()>([this, error = std::string(e.what())] { ShowError(error); });
        }
      });
}

void SelfCertPage::JobDone() {
  // An empty result becomes an empty function, which the test at the end skips. The result must be
  // taken before the job is reset.
  std::function<void()> finish = job_->Take().value_or(nullptr);
  // The job is dropped and the buttons enabled before finish runs, so that a job started while
  // finish is still showing something is not thrown away here.
  job_.reset();
  SetBusy(false, "");
  if (finish) finish();
}

void SelfCertPage::ShowError(const std::string& error) {
  AddLog(error);
  Tell(error, true);
}

// One log line for each file, then a single message for them together.
void SelfCertPage::ShowSaved(const std::vector<std::filesystem::path>& written,
                             std::string_view message) {
  for (const auto& path : written) AddLog("Saved " + Utf8FromPath(path));
  Tell(std::string(message), false);
}

// The new key is protected with the password of the first sub-page, not with the one of the own
// CA, which is for loading an existing authority.
void SelfCertPage::CreateAuthority() {
  if (busy_) return;
  if (!AskIfEmpty(kKeyPassword)) return;
  // Read after the question above, so that a password just given is part of the form.
  cert::SelfCertForm form = ReadForm();
  cert::AuthorityRequest request;
  try {
    request = cert::AuthorityRequestFrom(form);
  } catch (const cert::ECertNameError& e) {
    // The form is shown again as the request left it. After a refused name limit, below, the
    // controls are not touched, so the user can correct what was typed.
    ShowForm(form);
    Tell(e.what(), true);
    return;
  } catch (const cert::ENameConstraintError& e) {
    Tell(e.what(), true);
    return;
  }
  // The permitted names as the CA gets them.
  if (form.limitNames) SetText(kPermittedNames, cert::PermitBoxText(form.permittedNames));
  if (request.password.empty()) {
    // An empty answer to the question is no password either.
    Tell(std::string(cert::kEmptyPasswordText), true);
    return;
  }
  const std::string status = cert::CreatingAuthorityText(request);
  AddLog(status);
  // The request and the folder are copied into the closure; the page's address is there only for
  // the closure it returns.
  StartJob(
      [this, request, folder = folder_]() -> std::function<void()> {
        // The engine's file and nothing else: every other file in the folder is the user's.
        std::vector<std::filesystem::path> written{cert::CreateAuthority(request, folder)};
        return [this, written] { ShowSaved(written, cert::kCaCreatedText); };
      },
      status);
}

// A refused name does not end the call: the job still loads the CA, so that the label shows its
// state, and reports the name afterwards.
void SelfCertPage::CreateServer() {
  if (busy_) return;
  cert::SelfCertForm form = ReadForm();
  cert::ServerRequest request;
  std::string rejected;
  try {
    request = cert::ServerRequestFrom(form);
  } catch (const cert::ECertNameError& e) {
    rejected = e.what();
  }
  ShowForm(form);  // the name and the SAN cells as they are used, or emptied
  std::string status = "Loading the CA certificate";
  if (rejected.empty()) {
    status = cert::CreatingServerText(request);
    AddLog(status);
  }
  StartJob(
      [this, request, rejected, folder = folder_, caCert = PathFromUtf8(form.caCertFile),
       caKey = PathFromUtf8(form.caKeyFile),
       caPassword = form.caPassword]() -> std::function<void()> {
        // The CA first: its state shows whatever becomes of the name.
        std::optional<cert::Authority> authority;
        // Kept aside instead of thrown, because the label has to be set whatever the outcome, and
        // a refused name is reported ahead of this error.
        std::string loadError;
        try {
          authority.emplace(cert::Authority::Load(caCert, caKey, caPassword));
        } catch (const std::exception& e) {
          loadError = e.what();
        }
        // The outcomes below each carry this text along: the CA's description, or the notice that
        // it could not be loaded.
        const std::string label =
            authority ? authority->Describe() : std::string(cert::kLoadCaFailedText);
        if (!rejected.empty()) {
          // The rule's own message says what to type; a second box saying less would add nothing.
          return [this, label, rejected] {
            SetText(kOwnCaLabel, label);
            ShowError(rejected);
          };
        }
        if (!authority) {
          return [this, label, loadError] {
            SetText(kOwnCaLabel, label);
            ShowError(loadError);
          };
        }
        // Caught here and not left to StartJob, whose handler would show the error but leave the
        // CA label as it was.
        try {
          const auto written = cert::CreateServerCertificate(request, *authority, folder);
          return [this, label, written] {
            SetText(kOwnCaLabel, label);
            ShowSaved(written, cert::kServerCreatedText);
          };
        } catch (const std::exception& e) {
          return [this, label, error = std::string(e.what())] {
            SetText(kOwnCaLabel, label);
            ShowError(error);
          };
        }
      },
      status);
}

// Only checks and describes the CA; the loaded authority is not kept, and CreateServer loads it
// again from the files. An empty password given as the answer is passed on to the load.
void SelfCertPage::LoadAuthority() {
  if (busy_) return;
  if (!AskIfEmpty(kCaPassword)) return;
  StartJob(
      [this, caCert = PathFromUtf8(Text(kCaCertFile)), caKey = PathFromUtf8(Text(kCaKeyFile)),
       caPassword = Text(kCaPassword)]() -> std::function<void()> {
        // A failure is shown in the label and logged, without the message StartJob's handler would
        // bring up. The label gets fixed texts, the log the actual cause.
        try {
          const std::string described = cert::Authority::Load(caCert, caKey, caPassword).Describe();
          return [this, described] {
            SetText(kOwnCaLabel, described);
            AddLog("Loaded Own CA: " + described);
          };
        } catch (const std::exception& e) {
          return [this, error = std::string(e.what())] {
            SetText(kOwnCaLabel, std::string(cert::kLoadCaFailedText) + "\n\r" +
                                     std::string(cert::kKeyMismatchText));
            AddLog(error);
          };
        }
      },
      "Loading the CA certificate");
}

// The certificate's picker starts in the page's certificate folder and puts that path into the
// field; the key's picker starts from what its field already holds.
void SelfCertPage::ChooseFile(int target) {
  std::string folder;
  if (target == kCaCertFile) {
    folder = Utf8FromPath(folder_) + "\\";
    SetText(kCaCertFile, folder);
  } else {
    folder = Text(kCaKeyFile);
  }
  const auto chosen = ChooseCertificateFile(folder);
  // With an error code the file test does not throw: a path that cannot be examined counts as no
  // file, and the choice is dropped.
  std::error_code error;
  if (!chosen || !std::filesystem::is_regular_file(PathFromUtf8(*chosen), error)) return;
  SetText(target, *chosen);
}

void SelfCertPage::InstallPfx() {
  if (busy_) return;
  // The pickers offer .pfx files from now on, as they always have after an import.
  fileFilter_ = FilterText(kPfxFilter);
  const auto chosen = ChooseCertificateFile(Utf8FromPath(folder_) + "\\");
  std::error_code error;
  if (!chosen || !std::filesystem::is_regular_file(PathFromUtf8(*chosen), error)) return;
  // A cancelled question ends the import, while an empty password goes on, as a file may have
  // none.
  const auto password = AskPassword("Certificate Password");
  if (!password || !hooks_.importPfx) return;
  // The file's password check is the file's own work: it runs where a slow one stops no window.
  StartJob(
      [this, import = hooks_.importPfx, file = *chosen,
       password = *password]() -> std::function<void()> {
        // The hook is called on the job's thread, from a copy, so it must not depend on the page.
        // Its text is logged and shown for success and failure alike.
        const Outcome outcome = import(file, password);
        return [this, outcome] {
          AddLog(outcome.text);
          Tell(outcome.text, outcome.failed);
        };
      },
      "Installing the certificate in the store");
}

void SelfCertPage::TrustAuthority(bool trust) {
  if (busy_ || !hooks_.trustCa) return;
  const std::string file = Text(kCaCertFile);
  // When the file needs no password, nothing is asked and the field's text goes to the hook as it
  // is, possibly empty.
  if (cert::TrustNeedsPassword(file) && !AskIfEmpty(kCaPassword)) return;
  // Windows' own box asks the user before the roots change: its wait must stop no window.
  StartJob(
      [this, trustCa = hooks_.trustCa, trust, file,
       password = Text(kCaPassword)]() -> std::function<void()> {
        const Outcome outcome = trustCa(file, password, trust);
        return [this, outcome] {
          AddLog(outcome.text);
          Tell(outcome.text, outcome.failed);
        };
      },
      trust ? "Adding the CA to the trusted roots" : "Removing the CA from the trusted roots");
}

// No value means cancelled, which callers keep apart from an empty password.
std::optional<std::string> SelfCertPage::AskPassword(const std::string& caption) {
  ui::TextRequest request;
  request.caption = caption;
  request.masked = true;
  return Dialogs().AskText(Owner(), request);
}

// Serves the three pickers with one shared filter, so a change of fileFilter_ shows in each of
// them.
std::optional<std::string> SelfCertPage::ChooseCertificateFile(const std::string& folder) {
  ui::FileRequest request;
  request.owner = Owner();
  request.title = L"Select Certificate File";
  request.filter = fileFilter_;
  request.folder = folder;
  return Dialogs().ChooseFile(request);
}

void SelfCertPage::OpenConsole(const wchar_t* console) {
  if (!hooks_.openConsole) return;
  const Outcome opened = hooks_.openConsole(console);
  if (opened.failed) Tell(opened.text, true);
}

void SelfCertPage::Command(WORD id, WORD code) {
  // Edits and the combo box send their notices through the same path with other codes; without
  // this test they would go on to the switch.
  if (code != BN_CLICKED) return;
  switch (id) {
    case kCreateCa:
      CreateAuthority();
      break;
    case kCreateServer:
      CreateServer();
      break;
    case kLoadCa:
      LoadAuthority();
      break;
    case kSelectCaCert:
      ChooseFile(kCaCertFile);
      break;
    case kSelectCaKey:
      ChooseFile(kCaKeyFile);
      break;
    case kClearCa:
      for (int field : {kCaCertFile, kCaKeyFile, kCaPassword}) SetText(field, "");
      SetText(kOwnCaLabel, "CA Information");
      break;
    // Clears the texts about the subject only; the validity and the radio groups keep their
    // values.
    case kClearProperties:
      for (int field : {kCountry, kOrganization, kUnit, kAddress, kLocality, kState, kEmail})
        SetText(field, "");
      break;
    case kClearDomains: {
      SetText(kCommonName, "");
      SetText(kKeyPassword, "");
      // As many empty texts as there are rows, so the cells are cleared but the rows stay for
      // typing.
      SetSanRows(std::vector<std::string>(SanRows().size()));
      break;
    }
    case kClearLog:
      SetWindowTextW(Control(kLog), L"");
      SetWindowTextW(CaLogWindow::Instance().Memo(), L"");
      break;
    case kExternalLog:
      CaLogWindow::Instance().Show();
      break;
    case kImportPfx:
      InstallPfx();
      break;
    case kTrustCa:
      TrustAuthority(true);
      break;
    case kUntrustCa:
      TrustAuthority(false);
      break;
    case kManageUser:
      OpenConsole(L"certmgr.msc");
      break;
    case kManageMachine:
      OpenConsole(L"certlm.msc");
      break;
    default:
      break;
  }
}

// Sees the tab control only: the SAN grid is a child of a sub-page, so its notices arrive in
// OnSubPageMessage.
std::optional<INT_PTR> SelfCertPage::OnNotify(const NMHDR& header) {
  if (header.idFrom != kPager || header.code != TCN_SELCHANGE) return std::nullopt;
  ShowSubPage(TabCtrl_GetCurSel(pager_));
  return 0;
}

INT_PTR SelfCertPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      Layout();
      break;
    case kJobFinished:
      // A notice that finds no job, because its result was taken already, is ignored.
      if (job_) JobDone();
      return TRUE;
    default:
      break;
  }
  return SettingsPage::OnMessage(message, wParam, lParam);
}

// What a command throws is logged and shown in the page's own words.
void SelfCertPage::SubPageError(const std::exception& error) noexcept {
  // Logging and showing can throw as well, and an exception leaving a noexcept function ends the
  // program; the base class then gets the first error.
  try {
    AddLog(error.what());
    Tell(error.what(), true);
  } catch (const std::exception&) {
    SettingsPage::OnHandlerError(error);
  }
}

INT_PTR SelfCertPage::OnSubPageMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      if (header.idFrom != kSanGrid) return FALSE;
      if (header.code == NM_DBLCLK || header.code == NM_CLICK) {
        const auto& item = *reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        // A click outside the rows reports item -1. On a row, one click is enough to open its cell
        // for editing.
        if (item.iItem >= 0) ListView_EditLabel(header.hwndFrom, item.iItem);
        return TRUE;
      }
      if (header.code == LVN_ENDLABELEDITW) {
        // pszText is null when the user cancelled the edit. A dialog returns its answer to a
        // notice through DWLP_MSGRESULT, and TRUE there makes the list view keep the new text; the
        // return value only says that the notice was handled.
        const auto& edit = *reinterpret_cast<const NMLVDISPINFOW*>(lParam);
        // A cell left empty is fine: empty rows are skipped when the names are used.
        SetWindowLongPtrW(GetParent(header.hwndFrom), DWLP_MSGRESULT,
                          edit.item.pszText ? TRUE : FALSE);
        return TRUE;
      }
      return FALSE;
    }
    // Windows sends this for labels and also for read-only edits, which is how the memos and the
    // log get here. The brush fills the control and the background colour lies behind the letters,
    // so both are set alike.
    case WM_CTLCOLORSTATIC: {
      const HWND control = reinterpret_cast<HWND>(lParam);
      const int id = GetDlgCtrlID(control);
      const HDC dc = reinterpret_cast<HDC>(wParam);
      if (id == kOwnCaLabel) {
        SetBkColor(dc, kYellow);
        return reinterpret_cast<INT_PTR>(yellow_.get());
      }
      if (id == kCaHint || id == kCreateInfo) {
        SetTextColor(dc, kRed);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
      }
      // Read-only edits would otherwise be painted in the dialog's grey. System brushes belong to
      // Windows and are not deleted.
      if (id == kLog || id == kDomainInfo || id == kPropertiesInfo || id == kFieldsInfo) {
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace corvane::settings
