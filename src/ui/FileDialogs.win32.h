#pragma once
// The system's file, folder and computer choosers, the one way every window asks for a path or
// a computer of the network.
#include <windows.h>

#include <optional>
#include <string>

namespace corvane::ui {

struct FileRequest {
  HWND owner = nullptr;
  bool save = false;              // save: asks before overwriting; open: the file must exist
  std::wstring title;             // empty: the system's
  std::wstring filter;            // "Name|*.ext|Other|*.x;*.y" (NULs for the bars work too)
  std::string initialName;        // UTF-8: the name (or path) proposed
  std::string folder;             // UTF-8: where the chooser starts; empty: the system's choice
  std::wstring defaultExtension;  // added to a name typed without one; empty: none
  bool hideReadOnly = false;      // no "Open as read-only" box
};

// The chosen path in UTF-8; nothing when the user cancelled. The process's current folder stays.
std::optional<std::string> ChooseFile(const FileRequest& request);

// A folder, starting at `start` (UTF-8); nothing when cancelled or not a file-system folder.
std::optional<std::string> ChooseFolder(HWND owner, const std::string& start,
                                        const std::wstring& title = L"Select Folder");

// What the browse-for-computer dialog gave: a computer's name, nothing (cancelled), or that the
// system could not show it (no network neighbourhood to browse), when the caller asks otherwise.
struct ComputerChoice {
  enum class Outcome { Chosen, Cancelled, Unavailable };
  Outcome outcome = Outcome::Unavailable;
  std::string name;  // UTF-8, as the network names it (no leading backslashes)
};

// The shell's browse-for-computer dialog rooted at the network neighbourhood, with `text` above
// the tree.
ComputerChoice ChooseComputer(HWND owner, const std::string& text);

}  // namespace corvane::ui
