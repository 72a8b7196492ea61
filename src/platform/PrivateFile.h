#pragma once
// Files written whole and renamed into place, and the files among them that hold secrets
// (private keys, PKCS#12 files): those are closed to other users from their first byte, never
// created open and narrowed afterwards.
//
// Every such file is first written under a temporary name of ours beside its final name,
// ".corvane-<16 hex digits>-NAME.tmp", and renamed when complete. A program that is stopped in
// between leaves that file behind; RemoveStaleTemporaries, run at the start of the next job in
// a folder we write keys to, takes it away, and nothing else.
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::platform {

enum class FileAccess {
  Default,    // what the folder gives new files
  OwnerOnly,  // POSIX: mode 0600. Windows: a protected DACL granting full control to the
              // current user, SYSTEM and Administrators, and to no one else.
};

// Creates `path`, which must not exist (a link in its place counts as existing), writes `data`
// and closes it. A file it created is removed again when writing fails. Throws EOSError whose
// text is the system's reason alone (callers say which file).
void WriteNewFile(const std::filesystem::path& path, std::string_view data, FileAccess access);

// Gives `file`, a key of ours just written owner-only under a temporary name, the access of
// `existing`, the key it is about to replace, so that the program the user shared that key with
// (a web server's account) can read the new one too. POSIX: its group and mode, its owner when
// we run as root, and its ACL, or none when it has none. Windows: its DACL, protected or
// inheriting as it was. The owner and group are given first, while the file is still closed, so
// it is never open to more than `existing` was. Nothing is done (false) when `existing` is
// missing or is no regular file (a link is not followed): a key in a new place stays
// owner-only, and so does one that replaces an old key with a NULL DACL (open to everyone).
// Throws EOSError with the system's reason.
bool CopyAccess(const std::filesystem::path& existing, const std::filesystem::path& file);

// Renames `from` to `to` in the same folder. Without `replace`, an existing `to` is an error.
// Throws EOSError with the system's reason (a file that another program holds open, say).
void RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);

// A new temporary name of ours for `final`, in its folder.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& final);
// Whether a file name has the form of our temporary names.
bool IsTemporaryName(std::string_view fileName);
// Removes the files in `folder` (not in its subfolders) whose names are our temporary names.
// A missing folder, or a file that cannot be removed, is passed over.
void RemoveStaleTemporaries(const std::filesystem::path& folder) noexcept;

// Writes `data` under a temporary name and renames it over `path`: readers see the old file or
// the new one, never a part. Throws EOSError; no temporary file is left after a failure.
void ReplaceFileWith(const std::filesystem::path& path, std::string_view data, FileAccess access);

}  // namespace corvane::platform
