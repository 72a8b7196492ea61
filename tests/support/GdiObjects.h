#pragma once
// How many GDI objects the process holds, for leak checks of windows and menus.
#include <windows.h>

#include <cstdint>

namespace corvane::testing {

// Wine answers 0 to GetGuiResources; there, every live object answers GetObjectType for its
// table index alone, so the table is counted instead.
inline unsigned GdiObjectCount() {
  if (DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return counted;
  unsigned live = 0;
  for (std::uintptr_t index = 1; index < 0x10000; ++index)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++live;
  return live;
}

}  // namespace corvane::testing
