#pragma once
// "Restore Backup" hands the chosen file to the Windows registry editor.
// clang-format off
#include <windows.h>
// clang-format on

#include <string>

namespace corvane::autostart {

// Starts the registry editor of the Windows folder with `file` as its one, quoted, parameter,
// through the shell: the editor asks for administrator rights, and only the shell shows that
// prompt (a plain process start fails with "elevation required"). The prompt is owned by
// `owner`. Throws EOSError with the system's code and text; ERROR_CANCELLED when the user
// declined the prompt. Does not wait for the import.
void StartRegistryEditor(HWND owner, const std::string& file);

}  // namespace corvane::autostart
