// The owning handle types against the real window system: what they own is gone when they go,
// and a selection guard gives the DC back the object it had.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/win32/GdiHandles.win32.h"

namespace corvane::platform::win32 {
namespace {

// Checks that the owning wrappers release their handles at the end of a scope, also while an
// exception unwinds it. Both tests copy the raw handle out of its owner and ask the system about
// it once the owner is gone, when zero or false means the object no longer exists.
TEST(GdiHandlesTest, OwnersDeleteWhatTheyHoldAlsoWhenLeftByAnException) {
  // Declared outside the try block so that the raw values outlive their owners.
  HFONT font = nullptr;
  HBRUSH brush = nullptr;
  HBITMAP bitmap = nullptr;
  HMENU menu = nullptr;
  HDC dc = nullptr;
  try {
    unique_hfont ownedFont(
        CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
    unique_hbrush ownedBrush(CreateSolidBrush(RGB(1, 2, 3)));
    unique_hbitmap ownedBitmap(CreateBitmap(4, 4, 1, 32, nullptr));
    unique_hmenu ownedMenu(CreatePopupMenu());
    unique_hdc ownedDc(CreateCompatibleDC(nullptr));
    font = ownedFont.get();
    brush = ownedBrush.get();
    bitmap = ownedBitmap.get();
    menu = ownedMenu.get();
    dc = ownedDc.get();
    // Shows the handles were live first; a null handle from a failed creation would pass the
    // checks after the catch with nothing deleted.
    ASSERT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    ASSERT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    ASSERT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
    ASSERT_TRUE(IsMenu(menu));
    ASSERT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    throw std::runtime_error("drawing failed half way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(GetObjectType(font), 0u);
  EXPECT_EQ(GetObjectType(brush), 0u);
  EXPECT_EQ(GetObjectType(bitmap), 0u);
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_EQ(GetObjectType(dc), 0u);
}

TEST(GdiHandlesTest, SelectGuardPutsBackTheReplacedObjectSoTheOwnerCanDeleteIt) {
  WindowDc screen(nullptr);
  unique_hdc dc(CreateCompatibleDC(screen.get()));
  ASSERT_TRUE(dc);
  const HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_FONT);
  HFONT font = nullptr;
  {
    unique_hfont owned(
        CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
    font = owned.get();
    // Must be declared after owned: locals are destroyed in reverse order, and a font should not
    // be deleted while a DC still has it selected.
    SelectGuard selected(dc.get(), owned.get());
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), font);
  }  // the guard goes first, then the font
  EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), original);
  EXPECT_EQ(GetObjectType(font), 0u);
}

}  // namespace
}  // namespace corvane::platform::win32
