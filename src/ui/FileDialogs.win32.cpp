/*
 * Runs the system's modal choosers and converts between the program's UTF-8 and their UTF-16. Each
 * chooser fills a structure with pointers to strings that must live until the dialog closes, then
 * turns the answer into an owned string. For files and folders, cancelling and failing look the
 * same to the caller; the computer chooser reports separately that its network root could not be
 * found.
 */
#include "ui/FileDialogs.win32.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>

#include "platform/win32/ComOwners.win32.h"
#include "platform/win32/Win32Util.win32.h"

namespace corvane::ui {

namespace w = platform::win32;

std::optional<std::string> ChooseFile(const FileRequest& request) {
  std::wstring file = w::Utf8ToWide(request.initialName);
  // The buffer carries the proposed name in and the path out, so it is widened to at least 32768
  // characters; the + 1 leaves a NUL after a longer name.
  file.resize(std::max<std::size_t>(file.size() + 1, 32768), L'\0');
  const std::wstring folder = w::Utf8ToWide(request.folder);
  // The system takes the pairs apart at NULs and ends the list at two of them.
  std::wstring filter = request.filter;
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  // "Text|*.txt" gets two NULs here, "Text|*.txt|" only one more.
  while (filter.size() < 2 || filter[filter.size() - 1] != L'\0' ||
         filter[filter.size() - 2] != L'\0')
    filter.push_back(L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = request.owner;
  dialog.lpstrFilter = request.filter.empty() ? nullptr : filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
  dialog.lpstrDefExt =
      request.defaultExtension.empty() ? nullptr : request.defaultExtension.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                 (request.save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST) |
                 (request.hideReadOnly ? OFN_HIDEREADONLY : 0);
  if (!(request.save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog))) return std::nullopt;
  // c_str() stops the conversion at the first NUL, dropping the buffer's padding.
  return w::WideToUtf8(file.c_str());
}

namespace {

// BROWSEINFOW has no field for a starting folder, so it is selected once the dialog reports itself
// ready. TRUE says that `start` is a path, not an item list.
int CALLBACK StartAt(HWND dialog, UINT message, LPARAM, LPARAM start) {
  if (message == BFFM_INITIALIZED) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, start);
  return 0;
}

}  // namespace

std::optional<std::string> ChooseFolder(HWND owner, const std::string& start,
                                        const std::wstring& title) {
  const std::wstring initial = w::Utf8ToWide(start);
  BROWSEINFOW browse{};
  browse.hwndOwner = owner;
  browse.lpszTitle = title.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  if (!initial.empty()) {
    browse.lpfn = &StartAt;
    browse.lParam = reinterpret_cast<LPARAM>(initial.c_str());
  }
  w::unique_pidl chosen;
  *chosen.put() = SHBrowseForFolderW(&browse);
  if (!chosen) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(chosen.get(), path)) return std::nullopt;
  return w::WideToUtf8(path);
}

ComputerChoice ChooseComputer(HWND owner, const std::string& text) {
  // The dialog is a shell (COM) window; a thread that has not joined an apartment joins for it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE (already joined) also counts as joined and needs its own CoUninitialize; a failed join
  // must not be balanced. Declared before the item lists, so they are freed before COM is left.
  struct Leave {
    bool joined;
    ~Leave() {
      if (joined) CoUninitialize();
    }
  } leave{SUCCEEDED(com)};
  w::unique_pidl network;
  // The empty result keeps the default outcome, Unavailable.
  if (FAILED(SHGetSpecialFolderLocation(owner, CSIDL_NETWORK, network.put())) || !network)
    return {};
  const std::wstring title = w::Utf8ToWide(text);
  wchar_t name[MAX_PATH] = {};
  BROWSEINFOW browse{};
  browse.hwndOwner = owner;
  browse.pidlRoot = network.get();
  browse.pszDisplayName = name;
  browse.lpszTitle = title.c_str();
  browse.ulFlags = BIF_BROWSEFORCOMPUTER;
  w::unique_pidl chosen;
  *chosen.put() = SHBrowseForFolderW(&browse);
  if (!chosen || !name[0]) return {ComputerChoice::Outcome::Cancelled, {}};
  return {ComputerChoice::Outcome::Chosen, w::WideToUtf8(name)};
}

}  // namespace corvane::ui
