#pragma once
// The GDI handles behind a picture the Win32 image loader returned, for the window code that
// draws it. The handles stay owned by the picture.
#include <windows.h>

#include "platform/ImageLoader.h"

namespace corvane::platform::win32 {

// A strip's or bitmap's colour bitmap (a strip's transparent pixels are black); null for icons
// and for pictures another loader made.
HBITMAP ImageBitmap(const LoadedImage& image) noexcept;
// A strip's monochrome mask (1 where transparent); null otherwise.
HBITMAP ImageMask(const LoadedImage& image) noexcept;
// An icon file's icon; null otherwise.
HICON ImageIcon(const LoadedImage& image) noexcept;

}  // namespace corvane::platform::win32
