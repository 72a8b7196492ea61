#include "platform/win32/ComOwners.win32.h"

#include "core/Exceptions.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::platform::win32 {

void ThrowIfFailed(HRESULT result) {
  if (SUCCEEDED(result)) return;
  // A Win32 code wrapped in an HRESULT is reported as that code, with its text.
  const DWORD code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                                : static_cast<DWORD>(result);
  throw EOSError(code, SystemErrorText(static_cast<DWORD>(result)));
}

}  // namespace corvane::platform::win32
