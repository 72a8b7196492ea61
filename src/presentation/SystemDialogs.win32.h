#pragma once
// The system's message boxes, task dialogs, the input prompt (in its default style) and the
// file, folder and computer choosers, behind ui::SystemDialogs.
#include <memory>

#include "ui/SystemDialogs.win32.h"

namespace corvane::presentation {

std::unique_ptr<ui::SystemDialogs> CreateSystemDialogs();

}  // namespace corvane::presentation
