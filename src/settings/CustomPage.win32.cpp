/*
 * Builds and runs the settings window's appearance pages from tables. Build lays out a dialog from
 * a page definition and returns a map from control id to binding, which the page object later uses
 * to tell what a click, a typed text or a draw request is about. Values travel through the
 * DialogCopies in the state the pages share: Refresh shows them, Command changes them, and
 * RunCommand saves or resets them and refreshes the registered pages. The options page adds
 * controls with fixed ids outside the map, which act at once without waiting for a save.
 */
#include "settings/CustomPage.win32.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>  // needs <windows.h> first
// clang-format on

#include <algorithm>
#include <cwchar>

#include "autostart/RegistryEditor.win32.h"
#include "autostart/RegistryExport.h"
#include "autostart/SettingsBackup.h"
#include "core/AsciiText.h"
#include "platform/win32/GdiHandles.win32.h"
#include "platform/win32/Win32Util.win32.h"
#include "presentation/AppearanceStore.h"
#include "ui/Controls.win32.h"
#include "ui/Swatch.win32.h"
#include "update/UpdateSettings.h"

namespace corvane::settings {
namespace {

using platform::win32::Utf8ToWide;
using platform::win32::WideToUtf8;
using ui::Form;

// Sizes in dialog units: two halves, one for each menu, whose controls flow in columns.
constexpr short kHalfWidth = 272, kColumnWidth = 126;
// A control must end at or above kFlowBottom. The group frames start at 2 and are kFlowBottom + 4
// high, so they end at 206, a little below the last control.
constexpr short kFlowTop = 14, kFlowBottom = 200;
// WS_GROUP ends the group of any radio buttons created before the edit.
constexpr DWORD kFlatEdit = WS_BORDER | ES_AUTOHSCROLL | WS_GROUP;

// Where each page's commands stand and what they read.
struct PageCommands {
  PageId page;
  PageCommand reset, save;
  // When false, `reset` is not read; the options row only fills it with its save command.
  bool hasReset;
};
// A page without a row here gets no command buttons.
const PageCommands kCommands[] = {
    {PageId::CustomItems, PageCommand::ResetCustom, PageCommand::SaveCustom, true},
    {PageId::CustomSeparator, PageCommand::ResetCustom, PageCommand::SaveCustom, true},
    {PageId::Options, PageCommand::SaveOptions, PageCommand::SaveOptions, false},
    {PageId::CustomBar, PageCommand::ResetCustomBar, PageCommand::SaveCustomBar, true},
};

const wchar_t* CommandCaption(PageCommand command) {
  switch (command) {
    case PageCommand::SaveCustom:
      return L"Save Custom";
    case PageCommand::ResetCustom:
      return L"Reset Custom";
    case PageCommand::SaveOptions:
      return L"Save Options";
    case PageCommand::SaveCustomBar:
      return L"Save Custom Bar";
    case PageCommand::ResetCustomBar:
      return L"Reset Custom Bar";
  }
  return L"";
}

}  // namespace

// Each binding uses up two ids, whether it needs the second or not: if one control gets 600, the
// next gets 602, and 601 is free for a companion without a binding, such as a spin's arrows or the
// label under the mouse check box. nextId is the caller's and comes back advanced, so that pages
// built in turn do not share ids.
WORD CustomPage::Bind(Bindings& bindings, WORD& nextId, Binding binding) {
  const WORD id = nextId;
  nextId = static_cast<WORD>(nextId + 2);  // a spin edit's arrows take the next id
  bindings[id] = binding;
  return id;
}

// Lays the controls out twice, the left half first, then adds the command buttons. The bindings
// point into page.controls instead of copying it, so the definition must outlive the page that
// uses them.
CustomPage::Bindings CustomPage::Build(ui::Form& form, const PageDefinition& page, PageId pageId,
                                       WORD& nextId) {
  Bindings bindings;
  for (const bool left : {true, false}) {
    const short x0 = left ? 4 : static_cast<short>(8 + kHalfWidth);
    form.Group(left ? L"Left Menu" : L"Right Menu", x0, 2, kHalfWidth, kFlowBottom + 4);
    short x = static_cast<short>(x0 + 6), y = kFlowTop;
    // Starts the next column when a control of this height would pass the bottom. A swatch at y =
    // 184 ends at 200 and still fits; the next one, at 201, goes 134 units to the right, at y =
    // 14. It changes x and y, so each case calls it before placing anything.
    const auto room = [&](short height) {
      if (y + height <= kFlowBottom) return;
      x = static_cast<short>(x + kColumnWidth + 8);
      y = kFlowTop;
    };
    for (const PageControl& control : page.controls) {
      // A control of both menus (the menu style) stands once, in the left half.
      if (control.left == control.right && !left) continue;
      const std::wstring caption = Utf8ToWide(ShownCaption(control, left));
      Binding binding{};
      binding.control = &control;
      binding.left = left;
      switch (control.kind) {
        case ControlKind::ColourSwatch:
          // A panel in the colour, with its caption on it; drawn by the page.
          room(16);
          binding.role = Role::Swatch;
          form.Control(L"BUTTON", Bind(bindings, nextId, binding), x, y, kColumnWidth, 14,
                       ui::kSwatchStyle, 0, caption);
          y = static_cast<short>(y + 17);
          break;
        case ControlKind::FontSwatch:
          // The caption above a panel that shows the font's face in its colour.
          room(28);
          binding.role = Role::Font;
          form.Label(caption, x, y, kColumnWidth, 10);
          form.Control(L"BUTTON", Bind(bindings, nextId, binding), x, static_cast<short>(y + 11),
                       kColumnWidth, 14, ui::kSwatchStyle, 0, caption);
          y = static_cast<short>(y + 28);
          break;
        case ControlKind::Radio: {
          const auto count = static_cast<short>(control.choices.size());
          // The first label decides for the whole group: more than 20 bytes gives one button per
          // row and a group as wide as the half. The choices must not be empty, since front()
          // needs one.
          const bool wide = control.choices.front().label.size() > 20;
          const short perRow = wide ? 1 : 2;
          // Rounded up: five choices at two per row give (5 + 1) / 2 = 3 rows, and a group 12 + 33
          // + 3 = 48 units high.
          const short rows = static_cast<short>((count + perRow - 1) / perRow);
          const short width = wide ? static_cast<short>(kHalfWidth - 12) : kColumnWidth;
          const short height = static_cast<short>(12 + rows * 11 + 3);
          room(height);
          form.Group(caption, x, y, width, height);
          // Each choice has its own id and binding; they share the stored value's name and differ
          // in the code they write to it.
          for (short i = 0; i < count; ++i) {
            binding.role = Role::Radio;
            binding.code = control.choices[static_cast<std::size_t>(i)].code;
            // In a group 126 wide with two per row the columns are (126 - 8) / 2 = 59 apart, so
            // choice 3 stands at x + 65, y + 22.
            const short cx = static_cast<short>(x + 6 + (i % perRow) * ((width - 8) / perRow));
            const short cy = static_cast<short>(y + 11 + (i / perRow) * 11);
            form.Radio(Bind(bindings, nextId, binding),
                       Utf8ToWide(control.choices[static_cast<std::size_t>(i)].label), cx, cy,
                       static_cast<short>((width - 12) / perRow), i == 0);
          }
          y = static_cast<short>(y + height + 3);
          break;
        }
        case ControlKind::Check:
          room(13);
          binding.role = Role::Check;
          form.Check(Bind(bindings, nextId, binding), caption, x, y, kColumnWidth, 11, WS_GROUP);
          y = static_cast<short>(y + 14);
          break;
        case ControlKind::Spin: {
          room(16);
          binding.role = Role::Spin;
          form.Label(caption, x, static_cast<short>(y + 2), 80, 10);
          const WORD id = Bind(bindings, nextId, binding);
          form.Edit(id, static_cast<short>(x + 82), y, 36, 13, kFlatEdit, 0);
          // Must come directly after its edit: UDS_AUTOBUDDY pairs the arrows with the window
          // created just before them. UDS_ALIGNRIGHT then places them at the edit's edge, so the
          // position and size here can be zero. UDS_NOTHOUSANDS keeps separators out of the text,
          // which Command reads back as a plain integer.
          form.Control(
              UPDOWN_CLASSW, id + 1, 0, 0, 0, 0,
              UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS);
          y = static_cast<short>(y + 17);
          break;
        }
        case ControlKind::Edit: {
          // The stored name tells a picture path from other texts; a picture's edit is 20 units
          // narrower to leave room for the browse button.
          const bool picture = control.right.starts_with("Select");
          room(28);
          form.Label(caption, x, y, kColumnWidth, 10);
          binding.role = Role::Edit;
          const short width = picture ? static_cast<short>(kColumnWidth - 20) : kColumnWidth;
          form.Edit(Bind(bindings, nextId, binding), x, static_cast<short>(y + 11), width, 13,
                    kFlatEdit, 0);
          if (picture) {
            // The map already holds its own copy for the edit, so changing the role here affects
            // the button only. Both entries keep the same control and side, which is how
            // BrowsePicture finds the edit to fill.
            binding.role = Role::Browse;
            form.Button(Bind(bindings, nextId, binding), L". . .",
                        static_cast<short>(x + width + 2), static_cast<short>(y + 11), 18, 13);
          }
          y = static_cast<short>(y + 28);
          break;
        }
      }
    }
  }
  // The page's commands below both halves.
  for (const PageCommands& commands : kCommands) {
    if (pageId != commands.page) continue;
    // The save button ends 8 units before the page's right edge. The reset button starts 96 units
    // further left, which leaves a gap of 6 between two buttons 90 wide.
    short x = static_cast<short>(kPageWidth - 8 - 90);
    Binding binding{};
    binding.role = Role::Command;
    binding.command = commands.save;
    form.Button(Bind(bindings, nextId, binding), CommandCaption(commands.save), x, kFlowBottom + 12,
                90, 16, BS_PUSHBUTTON | WS_GROUP);
    if (commands.hasReset) {
      // A reset throws away the look the user chose: it takes a double click, as it always has.
      binding.command = commands.reset;
      // Without BS_NOTIFY a push button does not report BN_DOUBLECLICKED, and Command would never
      // run the reset.
      form.Button(Bind(bindings, nextId, binding), CommandCaption(commands.reset),
                  static_cast<short>(x - 96), kFlowBottom + 12, 90, 16, BS_PUSHBUTTON | BS_NOTIFY);
    }
  }
  return bindings;
}

// The page adds itself to the shared list, so the state must outlive it. `bindings` must come from
// the Build that laid out this page's dialog, since the ids are looked up in it. `hints` may be
// null.
CustomPage::CustomPage(PageId page, CustomPagesState& state, Bindings bindings,
                       presentation::HintBubble* hints)
    : id_(page), state_(state), bindings_(std::move(bindings)), hints_(hints) {
  state_.pages.push_back(this);
}

void CustomPage::OnInit() {
  for (const auto& [id, binding] : bindings_)
    if (binding.role == Role::Swatch || binding.role == Role::Font)
      ui::MakeSwatch(GetDlgItem(Handle(), id));
  // Spin edits get their ranges once their windows exist.
  for (const auto& [id, binding] : bindings_) {
    if (binding.role != Role::Spin) continue;
    // The arrows have no binding of their own; Build gave them the id after the edit's.
    HWND spin = GetDlgItem(Handle(), id + 1);
    // Equal limits mean the value has none. The arrows then stop at -10000 and 10000, but a typed
    // number is stored as it is, because Command clamps only when there are limits.
    const bool limited = binding.control->minimum != binding.control->maximum;
    SendMessageW(spin, UDM_SETRANGE32, limited ? binding.control->minimum : -10000,
                 limited ? binding.control->maximum : 10000);
    // One entry, in force from second 0: the arrows move by the control's step however long they
    // are held.
    UDACCEL accel{0, static_cast<UINT>(binding.control->step)};
    SendMessageW(spin, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
  }
  if (hints_ && id_ == PageId::CustomSeparator) {
    // Attached to the right menu's control only; 0 means the page has no such control.
    if (const int height = ControlId("Separator Height", false, 0))
      hints_->AttachTo(GetDlgItem(Handle(), height),
                       "Select the height of the separator cells. Warning ! This applies to all "
                       "graphic modes.");
  }
}

// Without this, a command run on a remaining page would call Refresh on a destroyed one.
CustomPage::~CustomPage() { std::erase(state_.pages, this); }

// Needs a binding with a control. Command buttons and the mouse check box have none, so callers
// look at the role first.
std::string CustomPage::NameOf(const Binding& binding) const {
  return std::string(binding.left ? binding.control->left : binding.control->right);
}

void CustomPage::Refresh() {
  // Setting an edit's text sends EN_CHANGE at once, back into Command. Without the flag, merely
  // showing a value would store it again, and a spin value outside its limits would be changed to
  // the nearest limit without the user touching it.
  refreshing_ = true;
  const DialogCopies& copies = state_.copies;
  for (const auto& [id, binding] : bindings_) {
    switch (binding.role) {
      case Role::Swatch:
      case Role::Font:
        // Swatches hold no value of their own: repainting makes DrawSwatch read the copies again.
        InvalidateRect(GetDlgItem(Handle(), id), nullptr, TRUE);
        break;
      case Role::Radio:
        CheckDlgButton(
            Handle(), id,
            copies.Number(NameOf(binding)) == binding.code ? BST_CHECKED : BST_UNCHECKED);
        break;
      case Role::Check:
        CheckDlgButton(Handle(), id, copies.Number(NameOf(binding)) ? BST_CHECKED : BST_UNCHECKED);
        break;
      case Role::Spin:
        // The copies hold unsigned numbers, but the edit shows them signed: 0xFFFFFFFF appears as
        // -1.
        SetDlgItemInt(Handle(), id, static_cast<UINT>(copies.Number(NameOf(binding))), TRUE);
        break;
      case Role::Edit:
        SetDlgItemTextW(Handle(), id, Utf8ToWide(copies.Text(NameOf(binding))).c_str());
        break;
      case Role::MouseCheck:
        if (state_.mouseSwitch) {
          CheckDlgButton(Handle(), id,
                         state_.mouseSwitch->Reversed() ? BST_CHECKED : BST_UNCHECKED);
          SetDlgItemTextW(Handle(), id + 1, Utf8ToWide(state_.mouseSwitch->Label()).c_str());
        }
        break;
      default:
        break;
    }
  }
  refreshing_ = false;
}

// Finds a control by its caption, either as written in the table with its "{side}" mark or as
// shown on the given side. `code` matters for radio buttons only, where it picks the choice.
// Returns 0 when nothing matches.
int CustomPage::ControlId(std::string_view caption, bool left, std::uint32_t code) const {
  for (const auto& [id, binding] : bindings_) {
    if (!binding.control) continue;
    if (binding.control->caption != caption && ShownCaption(*binding.control, left) != caption)
      continue;
    // A control of both menus exists once, bound as left, so asking for its right twin must find
    // it too.
    const bool shared = binding.control->left == binding.control->right;
    if (!shared && binding.left != left) continue;
    if (binding.role == Role::Radio && binding.code != code) continue;
    // The browse button shares its edit's control and caption; the edit is the one wanted.
    if (binding.role == Role::Browse) continue;
    return id;
  }
  return 0;
}

int CustomPage::CommandId(PageCommand command) const {
  for (const auto& [id, binding] : bindings_)
    if (binding.role == Role::Command && binding.command == command) return id;
  return 0;
}

// Without a registry the buttons do nothing. On failure the message is shown and neither the pages
// nor the running configuration are touched.
void CustomPage::RunCommand(PageCommand command) {
  if (!state_.registry) return;
  const CommandResult result =
      RunPageCommand(*state_.registry, state_.appearanceKey, command, state_.copies);
  if (!result.succeeded) {
    Tell(result.message, true);
    return;
  }
  // A reset reads new values into the shared copies, so pages other than this one may be out of
  // date as well.
  for (CustomPage* page : state_.pages) page->Refresh();
  // The reload comes before the message, so the user reads of success when the new configuration
  // has been asked for.
  if (state_.reload) state_.reload(result.waitText);
  Tell(result.message, false);
}

// Opens the dialog on the colour's integer form. A cancelled dialog leaves the copies as they
// were; a confirmed colour changes the copies only and reaches the registry with the next save.
void CustomPage::ChooseColour(WORD id, const Binding& binding) {
  const std::string integerName(binding.left ? binding.control->leftInteger
                                             : binding.control->rightInteger);
  // A COLORREF uses the low 24 bits, so the mask drops the top byte: 0xFF0000FF opens as
  // 0x000000FF, pure red. The custom colours lie in the shared state, so they carry over from one
  // swatch or page to the next.
  const std::optional<COLORREF> chosen = Dialogs().ChooseColour(
      Owner(), static_cast<COLORREF>(state_.copies.Number(integerName) & 0x00FFFFFFu),
      state_.customColours);
  if (!chosen) return;
  SetChosenColour(state_.copies, NameOf(binding), integerName, *chosen,
                  [](int index) { return static_cast<std::uint32_t>(GetSysColor(index)); });
  InvalidateRect(GetDlgItem(Handle(), id), nullptr, TRUE);
}

// Turns the stored font into the dialog's form and the user's choice back again. As with colours,
// cancelling changes nothing and a choice goes to the copies only.
void CustomPage::ChooseFontFor(WORD id, const Binding& binding) {
  const std::string prefix = NameOf(binding);
  const FontChoice current = ChosenFont(state_.copies, prefix);
  ui::FontPick pick;
  pick.font.lfWeight = current.bold ? FW_BOLD : FW_NORMAL;
  pick.font.lfItalic = current.italic;
  pick.font.lfUnderline = current.underline;
  pick.font.lfStrikeOut = current.strikeOut;
  pick.font.lfCharSet = DEFAULT_CHARSET;
  // lfFaceName has room for 32 characters with its terminator, so at most 31 are copied.
  wcsncpy(pick.font.lfFaceName, Utf8ToWide(current.face).c_str(), LF_FACESIZE - 1);
  pick.colour = current.colour & 0x00FFFFFFu;
  pick.points = current.size;
  const std::optional<ui::FontPick> picked = Dialogs().PickFont(Owner(), pick);
  if (!picked) return;
  FontChoice chosen;
  chosen.face = WideToUtf8(picked->font.lfFaceName);
  chosen.colour = picked->colour;
  // The store knows only bold or not: a semibold face of weight 600 is below FW_BOLD (700) and is
  // kept as normal.
  chosen.bold = picked->font.lfWeight >= FW_BOLD;
  chosen.italic = picked->font.lfItalic != 0;
  chosen.underline = picked->font.lfUnderline != 0;
  chosen.strikeOut = picked->font.lfStrikeOut != 0;
  // Keeps a size of 0 or less out of the copies.
  chosen.size = std::max(1, picked->points);
  SetChosenFont(state_.copies, prefix, chosen);
  InvalidateRect(GetDlgItem(Handle(), id), nullptr, TRUE);
}

void CustomPage::BrowsePicture(const Binding& binding) {
  const std::string name = NameOf(binding);
  ui::FileRequest request;
  request.owner = Owner();
  request.title = binding.left ? L"Select Left Bar Picture" : L"Select Right Bar Picture";
  request.filter = L"Bitmaps (*.bmp)|*.bmp";
  request.defaultExtension = L"bmp";
  request.hideReadOnly = true;
  // Asks until the user picks a bitmap or cancels. After "photo.png" the dialog opens again with
  // that name filled in; "photo.bmp" or "photo.BMP" ends the loop. The name must be longer than
  // the extension, so a bare ".bmp" is refused.
  for (;;) {
    const std::optional<std::string> chosen = Dialogs().ChooseFile(request);
    if (!chosen) return;
    request.initialName = *chosen;
    // Only bitmaps can be drawn on the bar: another kind of file asks again.
    if (chosen->size() > 4 &&
        text::SameText(std::string_view(*chosen).substr(chosen->size() - 4), ".bmp"))
      break;
  }
  state_.copies.texts[name] = request.initialName;
  // Shows the path in the edit on the same side of the same control. The edit's EN_CHANGE then
  // passes through Command and stores the text it shows under the same name.
  for (const auto& [id, other] : bindings_) {
    if (other.role == Role::Edit && other.control == binding.control && other.left == binding.left)
      SetDlgItemTextW(Handle(), id, Utf8ToWide(request.initialName).c_str());
  }
}

// Translates a notification into a change of the copies, a dialog or a command, by the role bound
// to the id. Each role answers one notification code and ignores the rest; ids without a binding,
// such as a spin's arrows, are dropped.
void CustomPage::Command(WORD id, WORD code) {
  auto found = bindings_.find(id);
  if (found == bindings_.end()) return;
  const Binding& binding = found->second;
  DialogCopies& copies = state_.copies;
  switch (binding.role) {
    case Role::Swatch:
      if (code == ui::kSwatchOpen) ChooseColour(id, binding);
      break;
    case Role::Font:
      if (code == ui::kSwatchOpen) ChooseFontFor(id, binding);
      break;
    case Role::Radio:
      // The button that gets the click writes its code over the group's value, so nothing has to
      // be cleared for the button that was selected before.
      if (code == BN_CLICKED) copies.numbers[NameOf(binding)] = binding.code;
      break;
    case Role::Check:
      if (code == BN_CLICKED)
        copies.numbers[NameOf(binding)] = IsDlgButtonChecked(Handle(), id) == BST_CHECKED ? 1 : 0;
      break;
    case Role::Spin:
      if (code == EN_CHANGE && !refreshing_) {
        BOOL ok = FALSE;
        int value = static_cast<int>(GetDlgItemInt(Handle(), id, &ok, TRUE));
        // The text is not a number, for instance while the edit is empty: the copy keeps its last
        // value.
        if (!ok) break;
        const PageControl& control = *binding.control;
        // With limits of 1 and 50, a typed 99 is stored as 50.
        if (control.minimum != control.maximum)
          value = std::clamp(value, control.minimum, control.maximum);
        // A negative number is stored as its 32-bit pattern, -5 as 0xFFFFFFFB, and Refresh turns
        // it back into -5.
        copies.numbers[NameOf(binding)] = static_cast<std::uint32_t>(value);
      }
      break;
    case Role::Edit:
      if (code == EN_CHANGE && !refreshing_)
        copies.texts[NameOf(binding)] = WideToUtf8(ui::WindowText(GetDlgItem(Handle(), id)));
      break;
    case Role::Browse:
      if (code == BN_CLICKED) BrowsePicture(binding);
      break;
    case Role::Command: {
      // A double click sends BN_CLICKED first, which does nothing for a reset; only the second
      // click runs it.
      const bool reset = binding.command == PageCommand::ResetCustom ||
                         binding.command == PageCommand::ResetCustomBar;
      if ((reset && code == BN_DOUBLECLICKED) || (!reset && code == BN_CLICKED))
        RunCommand(binding.command);
      break;
    }
    case Role::MouseCheck:
      // Takes effect on the system's buttons at once and does not go through the copies. The label
      // with the new state has the id after the check box.
      if (code == BN_CLICKED && state_.mouseSwitch && state_.mouseButtons) {
        const std::string label = state_.mouseSwitch->Toggle(*state_.mouseButtons);
        SetDlgItemTextW(Handle(), id + 1, Utf8ToWide(label).c_str());
      }
      break;
  }
}

void CustomPage::DrawSwatch(const DRAWITEMSTRUCT& draw, const Binding& binding) const {
  if (binding.role == Role::Font) {
    // The face's name in its own face and colour.
    const FontChoice font = ChosenFont(state_.copies, NameOf(binding));
    LOGFONTW look{};
    // Starts from the font the control already has, so the sample keeps the page's text height;
    // the stored size is not used here.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(draw.hwndItem, WM_GETFONT, 0, 0)), sizeof look,
               &look);
    wcsncpy(look.lfFaceName, Utf8ToWide(font.face).c_str(), LF_FACESIZE - 1);
    look.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    look.lfItalic = font.italic;
    look.lfUnderline = font.underline;
    look.lfStrikeOut = font.strikeOut;
    // Must live until the drawing is done; the handle frees the font when this block ends.
    platform::win32::unique_hfont face(CreateFontIndirectW(&look));
    ui::DrawSwatch(draw, GetSysColor(COLOR_WINDOW), Utf8ToWide(font.face).c_str(),
                   static_cast<COLORREF>(font.colour & 0x00FFFFFFu), face.get());
    return;
  }
  const std::string integerName(binding.left ? binding.control->leftInteger
                                             : binding.control->rightInteger);
  const auto colour = static_cast<COLORREF>(state_.copies.Number(integerName) & 0x00FFFFFFu);
  // The caption is the button's window text, in a colour chosen to stand out from the swatch.
  ui::DrawSwatch(draw, colour, ui::WindowText(draw.hwndItem).c_str(), ui::ContrastingText(colour));
}

// Reports every command as handled, also those without a binding, so a derived page must take its
// own ids before calling this.
bool CustomPage::OnCommand(int id, int code) {
  Command(static_cast<WORD>(id), static_cast<WORD>(code));
  return true;
}

INT_PTR CustomPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM) {
    const auto& draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // Draws only the swatches this page bound; other owner-drawn controls go on to the base class.
    auto found = bindings_.find(static_cast<WORD>(draw.CtlID));
    if (found != bindings_.end() &&
        (found->second.role == Role::Swatch || found->second.role == Role::Font)) {
      DrawSwatch(draw, found->second);
      return TRUE;
    }
  }
  return SettingsPage::OnMessage(message, wParam, lParam);
}

// Builds the bound controls first, then adds fixed groups in the space they leave. The positions
// below are absolute and do not follow the flow, so a longer options table could run into them.
CustomPage::Bindings OptionsPage::Build(ui::Form& form, const PageDefinition& definition,
                                        WORD& nextId) {
  Bindings bindings = CustomPage::Build(form, definition, PageId::Options, nextId);
  // The right half, under the right menu's hot keys.
  const short x = static_cast<short>(14 + kHalfWidth);  // inside the right half's frame
  // The right half's groups span 60 to 126, 130 to 154 and 162 to 192, all inside the frame that
  // ends at 206.
  short y = 60;
  form.Group(L"Reverse Mouse Buttons", x, y, kHalfWidth - 12, 66);
  form.Label(L"Warning: As soon as the box is \r\nticked the buttons are \r\nimmediately reversed.",
             static_cast<short>(x + 6), static_cast<short>(y + 11), 150, 28);
  Binding binding{};
  binding.role = Role::MouseCheck;
  // The state label takes check + 1, the second id that Bind keeps free, where Refresh and Command
  // write it.
  const WORD check = Bind(bindings, nextId, binding);
  form.Check(check, L"Reverse the mouse buttons", static_cast<short>(x + 6),
             static_cast<short>(y + 40), 150, 11, WS_GROUP);
  form.Label(L"Left - Right Buttons", static_cast<short>(x + 6), static_cast<short>(y + 53), 150,
             10, check + 1);
  y = 130;
  form.Group(L"Update Notifications", x, y, kHalfWidth - 12, 24);
  // This box and the other controls with fixed ids get no binding: OptionsPage::OnCommand handles
  // them, and Refresh leaves them alone.
  form.Check(kNotifyUpdates, L"Notify me when updates are available", static_cast<short>(x + 6),
             static_cast<short>(y + 11), 200, 10);
  y = 162;
  // The group's caption is long (in the page's bold font too): it has the half's width.
  form.Group(L"Auto Start Application Davuvududizu Only", x, y, kHalfWidth - 12, 30);
  form.Check(kAutoStart, L"Auto Start Application On / Off", static_cast<short>(x + 6),
             static_cast<short>(y + 14), 160, 10);
  // The left half has room under its hot keys.
  const short left = 10;
  y = 128;
  form.Group(L"Service Notifications", left, y, 150, 24);
  form.Check(kNotifyServiceStop, L"Notify me when a service stops", static_cast<short>(left + 6),
             static_cast<short>(y + 11), 138, 10);
  y = 162;
  form.Group(L"Backup Registry Application", left, y, 124, 30);
  form.Button(kBackupRegistry, L"Backup Registry", static_cast<short>(left + 4),
              static_cast<short>(y + 11), 57, 15);
  form.Button(kRestoreBackup, L"Restore Backup", static_cast<short>(left + 63),
              static_cast<short>(y + 11), 57, 15);
  return bindings;
}

OptionsPage::OptionsPage(CustomPagesState& state, Bindings bindings,
                         presentation::HintBubble* hints, OptionsPageArgs args)
    : CustomPage(PageId::Options, state, std::move(bindings), hints), args_(std::move(args)) {}

void OptionsPage::OnInit() {
  CustomPage::OnInit();
  // The two halves' panels, where their frames stand.
  const std::pair<RECT*, short> halves[] = {{&leftArea_, 4},
                                            {&rightArea_, static_cast<short>(8 + kHalfWidth)}};
  // The same frames as in Build, 272 wide and from 2 to 206 high. MapDialogRect turns dialog units
  // into pixels by the dialog's font, so this has to wait until the window exists.
  for (const auto& [area, x] : halves) {
    *area = RECT{x, 2, x + kHalfWidth, 2 + kFlowBottom + 4};
    MapDialogRect(Handle(), area);
  }
  // Made before the return below, because painting needs the brushes with or without a registry.
  leftPanel_.reset(CreateSolidBrush(kOptionsLeftPanel));
  rightPanel_.reset(CreateSolidBrush(kOptionsRightPanel));
  if (!state_.registry) return;
  // These three boxes show what is stored or set up now, not the dialog's copies, so they are
  // filled here once and a reset of the pages does not change them.
  CheckDlgButton(Handle(), kAutoStart,
                 autostart::AutoStartAtOpen(AutoStartSeams()) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(
      Handle(), kNotifyUpdates,
      update::GetCheckUpdate(*state_.registry, args_.settingsKey) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(Handle(), kNotifyServiceStop,
                 presentation::GetNotifyServiceStop(*state_.registry, state_.appearanceKey)
                     ? BST_CHECKED
                     : BST_UNCHECKED);
}

// Gathers what the auto-start code needs: the caller's scheduler and elevation when given,
// otherwise the system's. The result holds plain pointers into this page and functions that
// capture it, so it must not outlive the page.
autostart::AutoStartSeams OptionsPage::AutoStartSeams() {
  // Made at the first need and kept in a member, so later calls use the same one and the pointer
  // handed out stays valid.
  if (!scheduler_ && !args_.scheduler) scheduler_ = platform::CreateSystemTaskScheduler();
  autostart::AutoStartSeams seams;
  seams.registry = state_.registry;
  seams.customKey = state_.appearanceKey;
  seams.scheduler = args_.scheduler ? args_.scheduler : scheduler_.get();
  seams.program = args_.programPath;
  // A scheduler of the caller's own is asked directly; the system's needs an elevated token.
  if (!args_.elevation && !args_.scheduler && !elevation_)
    elevation_ = platform::CreateSystemElevation(Owner());
  // Null when the caller brought a scheduler but no elevation.
  seams.elevation = args_.elevation ? args_.elevation : elevation_.get();
  // The scheduler's boxes: caption "Scheduler", heading "Information", the text below.
  seams.message = [this](const std::string& text, bool error) {
    Dialogs().Show(Owner(), ui::Notice{text, error ? ui::Tone::Error : ui::Tone::Information,
                                       L"Scheduler", L"Information"});
  };
  seams.ask32 = [this](const std::string& text) {
    const std::optional<int> chosen = Dialogs().Ask(
        Owner(),
        ui::Question{text, ui::Tone::Warning, L"Scheduler", L"Information", {L"Create", L"Keep"}});
    // The number is the button's place in the list above: 0 is "Create", 1 is "Keep". A box closed
    // without a choice gives an empty optional, which equals neither.
    return chosen == 0   ? autostart::Choice::Create
           : chosen == 1 ? autostart::Choice::Keep
                         : autostart::Choice::Closed;
  };
  return seams;
}

// Without elevation the click waits for an elevated copy of the program (and the user's answer
// to the system's prompt) while the window's messages are served: the box stays disabled and a
// close waits until the outcome has been shown.
void OptionsPage::AutoStartClick() {
  HWND box = GetDlgItem(Handle(), kAutoStart);
  // Set before anything that serves messages, so that OnCommand ignores another click and
  // HoldsClose delays a close from here on.
  autoStartBusy_ = true;
  EnableWindow(box, FALSE);
  // Its destructor ends the busy state on every way out, an exception included. As a local it runs
  // after the last line of the function, when the box already shows the outcome.
  struct Done {
    OptionsPage& page;
    HWND box;
    ~Done() {
      page.autoStartBusy_ = false;
      EnableWindow(box, TRUE);
      if (page.closeAfterAutoStart_) {
        page.closeAfterAutoStart_ = false;
        // Posted, not sent: the window closes after this call has returned, not while the page is
        // still in use here.
        PostMessageW(page.Owner(), WM_CLOSE, 0, 0);
      }
    }
  } done{*this, box};
  // Passes the box as the click left it. The answer says how it should stand, which may be the old
  // state again if the change did not come about.
  const bool ticked = autostart::AutoStartClicked(
      AutoStartSeams(), IsDlgButtonChecked(Handle(), kAutoStart) == BST_CHECKED);
  CheckDlgButton(Handle(), kAutoStart, ticked ? BST_CHECKED : BST_UNCHECKED);
}

// True asks the window to stay open. The request is remembered as a flag, so several attempts to
// close during the wait lead to one WM_CLOSE afterwards.
bool OptionsPage::HoldsClose() {
  if (!autoStartBusy_) return false;
  closeAfterAutoStart_ = true;
  return true;
}

// Fills in the file dialogs, names and registry editor for a backup or a restore, then shows the
// outcome. Nothing happens without a registry.
void OptionsPage::BackupOrRestore(bool backup) {
  if (!state_.registry) return;
  autostart::BackupSeams seams;
  seams.registry = state_.registry;
  seams.settingsKey = args_.settingsKey;
  // Joined without a separator, so programFolder must end with one: "C:\App\" gives
  // "C:\App\BckReg".
  seams.folder = args_.programFolder + "BckReg";
  SYSTEMTIME now{};
  GetLocalTime(&now);
  seams.defaultName = autostart::DefaultBackupName(args_.exeBaseName, now.wYear, now.wMonth,
                                                   now.wDay, now.wHour, now.wMinute, now.wSecond);
  const auto choose = [this](bool save, const std::string& folder, const std::string& name) {
    // The save title is the one users have always seen, spelling included.
    ui::FileRequest request;
    request.owner = Owner();
    request.save = save;
    request.title = save ? L"Save Backup Resistry" : L"Restore Backup Registry";
    request.filter = L"Registry files (*.reg)|*.REG";
    request.initialName = name;
    request.folder = folder;
    request.defaultExtension = L"reg";
    return Dialogs().ChooseFile(request);
  };
  // This function and the next refer to the local `choose`, so `seams` must not be used after this
  // call returns.
  seams.chooseSaveFile = [&](const std::string& folder, const std::string& name) {
    return choose(true, folder, name);
  };
  seams.chooseOpenFile = [&](const std::string& folder) { return choose(false, folder, {}); };
  seams.startRegistryEditor =
      args_.startRegistryEditor ? args_.startRegistryEditor : [this](const std::string& file) {
        autostart::StartRegistryEditor(Owner(), file);
      };
  const autostart::BackupOutcome outcome =
      backup ? autostart::BackupSettings(seams) : autostart::RestoreSettings(seams);
  // An empty text means there is nothing to tell, so no box appears.
  if (!outcome.text.empty()) Tell(outcome.text, outcome.error);
  // Posted after the box, so the window closes only once the user has read it and this call is
  // over.
  if (outcome.closeDialog) PostMessageW(Owner(), WM_CLOSE, 0, 0);
}

// Where a panel stands now: the page scrolls when the window is smaller than the page.
RECT OptionsPage::Scrolled(RECT area) const {
  // The areas are kept as they stand unscrolled. With the vertical position at 30, a panel whose
  // top is 10 moves to -20; without scroll bars both positions are 0 and nothing moves.
  OffsetRect(&area, -GetScrollPos(Handle(), SB_HORZ), -GetScrollPos(Handle(), SB_VERT));
  return area;
}

// Picks the panel's brush by the control's middle point, or returns null when it lies on neither
// panel.
HBRUSH OptionsPage::PanelAt(HWND control) const {
  RECT place{};
  GetWindowRect(control, &place);
  // GetWindowRect gives screen coordinates; the rectangle is converted as two points into the
  // page's client area, where the panels are measured.
  MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&place), 2);
  const POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
  if (const RECT left = Scrolled(leftArea_); PtInRect(&left, middle)) return leftPanel_.get();
  if (const RECT right = Scrolled(rightArea_); PtInRect(&right, middle)) return rightPanel_.get();
  return nullptr;
}

// Takes clicks on the fixed ids and leaves other ids and notifications to the base page, where
// bound controls are looked up.
bool OptionsPage::OnCommand(int id, int code) {
  if (code == BN_CLICKED) {
    switch (id) {
      case kAutoStart:
        // A click that arrives while an earlier one is still being carried out is dropped, so the
        // two cannot overlap.
        if (!autoStartBusy_) AutoStartClick();
        return true;
      case kNotifyUpdates:
        // Written to the registry straight away; "Save Options" has no part in it.
        if (state_.registry)
          update::SetCheckUpdate(*state_.registry, args_.settingsKey,
                                 IsDlgButtonChecked(Handle(), kNotifyUpdates) == BST_CHECKED);
        return true;
      case kNotifyServiceStop:
        if (state_.registry)
          presentation::SetNotifyServiceStop(
              *state_.registry, state_.appearanceKey,
              IsDlgButtonChecked(Handle(), kNotifyServiceStop) == BST_CHECKED);
        return true;
      case kBackupRegistry:
      case kRestoreBackup:
        BackupOrRestore(id == kBackupRegistry);
        return true;
      default:
        break;
    }
  }
  return CustomPage::OnCommand(id, code);
}

INT_PTR OptionsPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      // The page's own colour, then the two panels.
      const auto dc = reinterpret_cast<HDC>(wParam);
      RECT client{};
      GetClientRect(Handle(), &client);
      // Asks this window for its dialog brush. The message is not handled in this switch, so it
      // goes to the base classes, and a null answer leaves the background unfilled before the
      // panels are drawn.
      if (const auto brush = reinterpret_cast<HBRUSH>(
              SendMessageW(Handle(), WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(Handle()))))
        FillRect(dc, &client, brush);
      const RECT left = Scrolled(leftArea_), right = Scrolled(rightArea_);
      FillRect(dc, &left, leftPanel_.get());
      FillRect(dc, &right, rightPanel_.get());
      // For this message a dialog procedure's return value only says that it was handled; the
      // result itself is read from DWLP_MSGRESULT. It is set last because the message sent above
      // passes through the same procedure and could overwrite it.
      SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Labels, check boxes and group captions on a panel get its colour; those outside both
      // panels keep the base page's.
      if (const HBRUSH panel = PanelAt(reinterpret_cast<HWND>(lParam))) {
        // Otherwise the text would be drawn on a box of the device context's own background
        // colour.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // Unlike the erase message, colour messages take the brush directly as the return value.
        return reinterpret_cast<INT_PTR>(panel);
      }
      break;
    default:
      break;
  }
  return CustomPage::OnMessage(message, wParam, lParam);
}

}  // namespace corvane::settings
