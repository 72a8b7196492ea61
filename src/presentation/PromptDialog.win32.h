#pragma once
// The input prompt of PROMPT variables: a modal dialog with the explanatory text, one edit field
// and OK and Cancel, in the colours and font size of the prompt's [PromptCustom] entry.
#include <windows.h>

#include <optional>
#include <string>

#include "actions/Variables.h"
#include "presentation/Prompt.h"

namespace corvane::presentation {

// Control identifiers inside the dialog (OK and Cancel are IDOK and IDCANCEL).
inline constexpr int kPromptLabelId = 100;
inline constexpr int kPromptEditId = 101;

// Asks modally: the edit field's text after OK (also when empty), nothing after Cancel, Escape
// or the close box. Clicks, ticks and menu commands of `owner` go on meanwhile.
std::optional<std::string> ShowPromptDialog(HWND owner, const PromptRequest& request,
                                            const PromptStyle& style);

// corvane.exe's prompt: the style read from the program INI file for every prompt, so an edited
// [PromptCustom] section shows at the next one; the dialog owned by the main window.
PromptHandler MakePromptDialogHandler(HWND owner, std::string programIniPath);

}  // namespace corvane::presentation
