// Numbered file handles and path helpers of the platform layer: raw byte files opened, read,
// written, positioned and closed by an integer handle, as the conversion passes use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo {

/// A file handle; kNoFile (0) means "no file open". Valid handles are > 0.
using FileHandle = int;
constexpr FileHandle kNoFile = 0;
constexpr FileHandle kFileError = -1;

enum class SeekFrom { Start, Current, End };

/// Opens an existing regular file for raw reading. Returns a handle > 0, or kFileError. A FIFO,
/// device or folder is refused without blocking (a FIFO with no writer would hang the open).
FileHandle file_open_read(const std::string& path);
/// Creates the file, or empties it when present, for raw reading and writing. Handle or kFileError.
FileHandle file_create(const std::string& path);
/// Reads `bytes`, fewer only where the file ends; returns the count read (0 at the end of the
/// file) or -1 on error, also when some bytes were read before it (their count is lost with them).
long long file_read(FileHandle h, void* buffer, std::size_t bytes);
/// Writes `bytes`; returns the count written or -1 on error.
long long file_write(FileHandle h, const void* buffer, std::size_t bytes);
/// Writes `bytes` at `offset` from the start, leaving the position where it was; returns the count
/// written or -1 on error.
long long file_write_at(FileHandle h, const void* buffer, std::size_t bytes, long long offset);
/// Moves the position; returns the new position from the start, or -1 on error.
long long file_seek(FileHandle h, long long offset, SeekFrom from);
/// Closes the handle; false when the system reports an error for it (data not written).
bool file_close(FileHandle h);
/// Brings the file's data to the disk; false on error.
bool file_sync(FileHandle h);

/// Why the last file call of this thread that failed did so, in the system's words
/// ("No space left on device"), or "not a regular file" for a refused open.
std::string file_error_text();

/// Creates a new, empty file beside `final_path` (same folder, so that a rename onto it cannot
/// cross file systems) under a unique hidden name ".tavo-XXXXXX.part", exclusively, for raw
/// reading and writing. The name's length does not depend on the output's, so that any name the
/// system allows can be written. Returns the handle and the name in `temp_path`, or kFileError.
/// The name is kept in the process's list of its temporaries until replace_file renames it away
/// or delete_file removes it, so that remove_open_temps can remove it.
FileHandle file_create_temp_beside(const std::string& final_path, std::string& temp_path);
/// Removes every temporary of file_create_temp_beside still in the list and refuses new ones
/// from then on: for a program about to end at once (a second signal), which must leave no
/// temporary behind. Takes no lock and allocates nothing, so that it may run while other threads
/// are anywhere (and even in a signal handler); waits for a temporary being created to exist.
void remove_open_temps();
/// True when `path` names an existing file that this process could not open for writing (its
/// mode or owner, a read-only file system), with "the file is read-only" in file_error_text():
/// replacing it would write where an in-place write would be refused.
bool file_read_only(const std::string& path);
/// Gives the open file `h` the mode, owner and group of the regular file `path` (not through a
/// link), so that the file replacing it keeps them: the owner and the group as far as the
/// process may set them, a set-ID bit only with the owner or group it is for. Nothing when
/// `path` names no regular file. False, with the reason, when the mode could not be set.
bool file_take_rights(FileHandle h, const std::string& path);
/// Renames `from` onto `to` in one step (an existing `to` is replaced whole); with `durable` the
/// folder's entry is then brought to the disk as well. False on error; `from` is then left as
/// it was.
bool replace_file(const std::string& from, const std::string& to, bool durable);
/// Writes `bytes` as the file `path`, whole or not at all, as the conversions write their
/// outputs: into a temporary beside it, renamed onto the name once complete (a link there is
/// followed; a file already there is replaced only by data that is on the disk, and keeps its
/// mode, owner and group). Only a regular file that could be written in place is replaced.
/// False, with the reason in file_error_text() and no temporary left, when it fails; the name
/// then keeps what it held.
bool write_file_whole(const std::string& path, const std::string& bytes);

/// What a path names, following symbolic links.
enum class PathKind { None, Regular, Directory, Other };
PathKind path_kind(const std::string& path);
/// The file a symbolic link at `path` ends at (absolute), or `path` itself when it is no link or
/// its target does not exist; so that replacing the output replaces the file the user sees.
std::string link_target(const std::string& path);

bool file_exists(const std::string& path);
bool delete_file(const std::string& path);
/// True when both paths name the same existing file (same device and inode), also through
/// links or different spellings.
bool same_file(const std::string& a, const std::string& b);
/// What same_file compares, as text ("device:inode"), so that many files can be matched at once;
/// empty when `path` names no existing file.
std::string file_identity(const std::string& path);

/// Names (without folder) of the entries of `dir` that match the wildcard `pattern`
/// ("*.wav", '*' and '?'), in the order the system lists them. "." and ".." are never returned.
/// `case_insensitive` matches "TAKE.WAV" against "*.wav". Returns false when the folder cannot
/// be read.
bool list_folder(const std::string& dir, const std::string& pattern, bool case_insensitive,
                 std::vector<std::string>& names);
/// True when `path` names an existing directory.
bool is_directory(const std::string& path);

/// `path` with its folder resolved to the absolute one the system sees (links, "." and ".."), the
/// name kept: two spellings of one place give the same text, also for a file that does not exist
/// yet. A folder that does not exist leaves the path as it is.
std::string full_path(const std::string& path);

/// The path's separator for this system ('/').
constexpr char kPathSep = '/';
/// Everything before the last separator, without a trailing separator except for the root
/// ("/a/b.wav" -> "/a", "/b.wav" -> "/", "b.wav" -> "").
std::string extract_file_dir(const std::string& path);
/// `name` inside folder `dir`: one separator between them, none added after a root or for an empty
/// folder ("", "a.wav" -> "a.wav"; "/", "a.wav" -> "/a.wav"; "/x", "a.wav" -> "/x/a.wav").
std::string join_path(const std::string& dir, const std::string& name);
/// The part after the last separator.
std::string extract_file_name(const std::string& path);

}  // namespace tavo
