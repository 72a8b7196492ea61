/*
 * Turns a menu model into a tree of owner-drawn Win32 menus and answers the owner window's
 * messages about them. The constructor fills the tree recursively and gives each inserted item a
 * Record, whose address travels in the item's data. Measure and Draw get that address back, look
 * it up in records_ and reach the model item through it. Measuring has to come before drawing,
 * because the side bar is sliced by the heights that Measure stored. Records and commands_ point
 * into the model, so the model must outlive this object.
 */
#include "shell/PopupMenu.win32.h"

#include <algorithm>
#include <cwctype>

#include "platform/win32/Win32Util.win32.h"

namespace corvane::shell {

using platform::win32::ThrowLastError;
using platform::win32::ThrowLastErrorIfNull;
using platform::win32::unique_hmenu;
using platform::win32::Utf8ToWide;
using presentation::ColumnBreak;

bool MenuItemEnabled(const MenuItem& item) {
  // Emptiness overrides the flag for this kind alone; an empty item of another kind keeps its own
  // Enabled value.
  if (item.Kind == MenuItemKind::ServiceSubMenu && item.Children.empty()) return false;
  return item.Enabled;
}

// The painter reads look_.dpi, not look.dpi, because look has been moved from by then. This relies
// on look_ being declared before painter_ in the class. The image list is kept as a plain handle
// and is not destroyed here, so the caller must keep it alive while the menu draws.
PopupMenu::PopupMenu(const PopupMenuModel& model, HIMAGELIST images, presentation::MenuLook look,
                     presentation::MenuStyleRules rules)
    : menu_(ThrowLastErrorIfNull(CreatePopupMenu())),
      images_(images),
      look_(std::move(look)),
      rules_(std::move(rules)),
      painter_(std::make_unique<presentation::GdiPainter>(look_.dpi)) {
  if (images_) ImageList_GetIconSize(images_, &look_.iconWidth, &look_.iconHeight);
  Fill(menu_.get(), model.Root, true);
}

MenuItem* PopupMenu::ItemForCommand(UINT command) const {
  // With three commands the ids 1 to 3 give indexes 0 to 2, while 0 and 4 give null.
  if (command < kFirstCommand || command - kFirstCommand >= commands_.size()) return nullptr;
  return commands_[command - kFirstCommand];
}

void PopupMenu::Fill(HMENU menu, const MenuItem& parent, bool topLevel) {
  std::vector<std::string> captions;
  std::vector<bool> separators;
  // Both vectors get one entry per child, hidden separators included, so that the loop below can
  // use the child's index for captions and shown alike.
  for (const auto& child : parent.Children) {
    separators.push_back(child->Kind == MenuItemKind::Separator);
    captions.push_back(separators.back() ? "-" : child->Caption);
  }
  if (look_.autoHotkeys) captions = presentation::AssignHotkeys(captions);
  const std::vector<bool> shown = presentation::ShownItems(separators, look_.reduceLines);

  // Counts inserted items only. If the second of three children is hidden, the third has index 2
  // but position 1.
  UINT position = 0;
  for (std::size_t index = 0; index < parent.Children.size(); ++index) {
    if (!shown[index]) continue;
    MenuItem& item = *parent.Children[index];
    auto record = std::make_unique<Record>();
    record->item = &item;
    record->shown = captions[index];
    record->parent = menu;
    record->topLevel = topLevel;

    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    info.fType = MFT_OWNERDRAW;
    // The address stays valid when the record moves into records_ below, since only the unique_ptr
    // moves and not the Record it owns.
    info.dwItemData = reinterpret_cast<ULONG_PTR>(record.get());
    // Declared outside the branch because info points into this buffer until InsertMenuItemW has
    // run. The submenu handle sits here too, so a throw before attachment destroys it.
    std::wstring caption;
    unique_hmenu submenu;
    if (item.Kind == MenuItemKind::Separator) {
      info.fType |= MFT_SEPARATOR;
    } else {
      // The string stays on the item beside the owner drawing: accessibility tools and the
      // keyboard read it from there.
      caption = Utf8ToWide(record->shown);
      info.fMask |= MIIM_STRING | MIIM_STATE | MIIM_ID;
      info.dwTypeData = caption.data();
      info.fState = MenuItemEnabled(item) ? MFS_ENABLED : MFS_GRAYED;
      // An item with children becomes a submenu whatever its kind, and takes no command id. The
      // submenu is filled before it is attached, so its commands are numbered ahead of those of
      // later siblings.
      if (!item.Children.empty()) {
        submenu.reset(ThrowLastErrorIfNull(CreatePopupMenu()));
        Fill(submenu.get(), item, false);
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = submenu.get();
        record->submenu = submenu.get();
      } else if (item.Kind == MenuItemKind::Item) {
        // Pushing first makes the id the new index plus kFirstCommand: the first command gets 1.
        // Entries that skip this branch keep id 0, which ItemForCommand answers with null.
        commands_.push_back(&item);
        info.wID = kFirstCommand + static_cast<UINT>(commands_.size() - 1);
      }
    }
    if (!InsertMenuItemW(menu, position, TRUE, &info)) ThrowLastError();
    // Attached, the submenu is destroyed with its parent; only one not attached is ours to go.
    submenu.release();
    // Grows in step with position, so an index into this vector is also the item's menu position;
    // GlyphAt and MenuChar depend on that. The pointers are borrowed from records_.
    levels_[menu].push_back(record.get());
    records_.push_back(std::move(record));
    ++position;
  }
}

bool PopupMenu::HasGlyph(int imageIndex) const {
  return images_ && imageIndex >= 0 && imageIndex < ImageList_GetImageCount(images_);
}

int PopupMenu::GlyphAt(HMENU menu, int position) const {
  auto level = levels_.find(menu);
  if (level == levels_.end() || position < 0 ||
      static_cast<std::size_t>(position) >= level->second.size())
    return -1;
  const MenuItem& item = *level->second[static_cast<std::size_t>(position)]->item;
  return item.Kind != MenuItemKind::Separator && HasGlyph(item.ImageIndex) ? item.ImageIndex : -1;
}

PopupMenu::Record* PopupMenu::RecordOf(ULONG_PTR data) const {
  auto* record = reinterpret_cast<Record*>(data);
  // Only pointers this menu handed out: another menu's owner-drawn item is not ours to read.
  for (const auto& own : records_)
    if (own.get() == record) return record;
  return nullptr;
}

presentation::ItemView PopupMenu::ViewOf(const Record& record, UINT state) const {
  presentation::ItemView view;
  const MenuItem& item = *record.item;
  view.separator = item.Kind == MenuItemKind::Separator;
  view.caption = record.shown;
  view.hint = item.Hint;
  view.selected = (state & ODS_SELECTED) != 0;
  view.checked = (state & ODS_CHECKED) != 0;
  // Taken from the model and not from the draw state, by the same test that set the menu's grayed
  // state in Fill.
  view.disabled = !view.separator && !MenuItemEnabled(item);
  view.hasSubmenu = record.submenu != nullptr;
  view.imageIndex = HasGlyph(item.ImageIndex) ? item.ImageIndex : -1;
  return view;
}

bool PopupMenu::Measure(MEASUREITEMSTRUCT& measure) noexcept {
  if (measure.CtlType != ODT_MENU) return false;
  Record* record = RecordOf(measure.itemData);
  if (!record) return false;
  try {
    const presentation::TextSize size =
        presentation::MeasureItem(look_, ViewOf(*record, 0), record->topLevel, *painter_);
    // Clamped before the cast, as a negative width would wrap to a huge UINT.
    measure.itemWidth = static_cast<UINT>(std::max(size.width, 0));
    measure.itemHeight = static_cast<UINT>(std::max(size.height, 1));
    record->height = static_cast<int>(measure.itemHeight);
  } catch (const std::exception& e) {
    problems_.emplace_back(e.what());
  }
  // True even after an exception, because the item is still one of this menu's; record->height
  // then keeps its earlier value.
  return true;
}

void PopupMenu::Highlighted(Record& record) {
  // Matches on the model's caption, not on record.shown, so automatically added hot keys cannot
  // change which rule applies.
  const std::string caption = presentation::CaptionWithoutMarkers(record.item->Caption);
  if (record.submenu) {
    if (const presentation::ColumnRule* rule = presentation::MatchColumns(rules_, caption)) {
      // GetMenuItemCount returns -1 on failure; the size is then taken as 0 and the loop does not
      // run.
      const int count = GetMenuItemCount(record.submenu);
      const auto breaks = presentation::ColumnBreaks(static_cast<std::size_t>(std::max(count, 0)),
                                                     rule->columns, rule->bar);
      for (int i = 1; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        if (!GetMenuItemInfoW(record.submenu, static_cast<UINT>(i), TRUE, &info)) continue;
        // The old break bits go first because this runs again on each selected redraw. The other
        // type bits, owner drawing among them, are written back as they were read.
        info.fType &= ~static_cast<UINT>(MFT_MENUBREAK | MFT_MENUBARBREAK);
        if (breaks[static_cast<std::size_t>(i)] == ColumnBreak::Column) info.fType |= MFT_MENUBREAK;
        if (breaks[static_cast<std::size_t>(i)] == ColumnBreak::ColumnWithBar)
          info.fType |= MFT_MENUBARBREAK;
        SetMenuItemInfoW(record.submenu, static_cast<UINT>(i), TRUE, &info);
      }
    }
  }
  if (const presentation::MessageRule* rule = presentation::MatchMessage(rules_, caption))
    if (OnMessageItem) OnMessageItem(*record.item, rule->message);
}

void PopupMenu::DrawRecord(Record& record, const DRAWITEMSTRUCT& draw) {
  const presentation::ItemView view = ViewOf(record, draw.itemState);
  // Runs before anything is painted, so the submenu's columns are set while its parent item is
  // being highlighted.
  if (view.selected && !view.separator) Highlighted(record);

  RECT item = draw.rcItem;
  const int width = item.right - item.left;
  presentation::PaintRect rect{0, 0, width, item.bottom - item.top};
  presentation::PaintPlan bar;
  RECT barClip{};
  const bool withBar = record.topLevel && look_.bar.visible;
  presentation::PaintPlan plan;
  if (withBar) {
    // Each top-level item paints its slice of a bar that spans all of them.
    const int barWidth = std::min(presentation::Scaled(look_, look_.bar.width), width);
    const int space = std::clamp(presentation::Scaled(look_, look_.bar.space), 0, width - barWidth);
    int above = 0, total = 0;
    bool before = true;
    // Sums the heights above this item and of the whole level. For heights 20, 8 and 20, the third
    // item gets above 28 and total 48, so its bar rectangle runs from -28 to 20 and the clip shows
    // only 0 to 20.
    for (const Record* other : levels_[record.parent]) {
      if (other == &record) before = false;
      if (before) above += other->height;
      total += other->height;
    }
    const presentation::PaintRect barRect{look_.bar.rightSide ? width - barWidth : 0, -above,
                                          look_.bar.rightSide ? width : barWidth, total - above};
    bar = presentation::PlanSideBar(look_.bar, barRect, *painter_);
    barClip = RECT{barRect.left, 0, barRect.right, rect.bottom};
    if (look_.bar.rightSide)
      rect.right -= barWidth;
    else
      rect.left += barWidth;
    if (space > 0) {
      // The space between the bar and the items has the menu's own colour.
      const presentation::PaintRect gap{look_.bar.rightSide ? rect.right - space : rect.left, 0,
                                        look_.bar.rightSide ? rect.right : rect.left + space,
                                        rect.bottom};
      plan.ops.push_back(presentation::GradientOp{gap, look_.system.menu, look_.system.menu});
      if (look_.bar.rightSide)
        rect.right -= space;
      else
        rect.left += space;
    }
  }
  // Plans are made with the item at the origin; the painter places them.
  presentation::PaintPlan itemPlan = presentation::PlanItem(look_, view, rect, *painter_);
  // Appended after the gap's fill, if there is one. The bar stays a separate plan because it needs
  // its own clip.
  plan.ops.insert(plan.ops.end(), itemPlan.ops.begin(), itemPlan.ops.end());
  painter_->PaintItem(draw.hDC, item, plan, images_, withBar ? &bar : nullptr,
                      withBar ? &barClip : nullptr);
}

bool PopupMenu::Draw(const DRAWITEMSTRUCT& draw) noexcept {
  if (draw.CtlType != ODT_MENU) return false;
  Record* record = RecordOf(draw.itemData);
  if (!record) return false;
  try {
    DrawRecord(*record, draw);
  } catch (const std::exception& e) {
    problems_.emplace_back(e.what());
  }
  return true;
}

std::optional<LRESULT> PopupMenu::MenuChar(wchar_t key, HMENU menu) const noexcept {
  auto level = levels_.find(menu);
  if (level == levels_.end()) return std::nullopt;
  // Owner-drawn items get no keyboard mnemonics from the system: find the marked letter here.
  std::vector<int> matches;
  const auto& records = level->second;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::wstring text = Utf8ToWide(records[i]->shown);
    // Only the first single marker counts, and a doubled one is skipped as a literal ampersand: "A
    // && &B" answers to B. Stopping one short of the end keeps text[at + 1] in range.
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
      if (text[at] != L'&') continue;
      if (text[at + 1] == L'&') {
        ++at;
        continue;
      }
      if (std::towupper(text[at + 1]) == std::towupper(key)) matches.push_back(static_cast<int>(i));
      break;
    }
  }
  if (matches.empty()) return MAKELRESULT(0, MNC_IGNORE);
  // The low word is the item's position. A single match is executed at once; with several, the
  // first is only selected so that the user can decide.
  return MAKELRESULT(matches.front(), matches.size() == 1 ? MNC_EXECUTE : MNC_SELECT);
}

}  // namespace corvane::shell
