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

/// Opens an existing file for raw reading. Returns a handle > 0, or kFileError.
FileHandle file_open_read(const std::string& path);
/// Creates the file, or empties it when present, for raw reading and writing. Handle or kFileError.
FileHandle file_create(const std::string& path);
/// Reads up to `bytes`; returns the count read (0 at the end of the file) or -1 on error.
long long file_read(FileHandle h, void* buffer, std::size_t bytes);
/// Writes `bytes`; returns the count written or -1 on error.
long long file_write(FileHandle h, const void* buffer, std::size_t bytes);
/// Moves the position; returns the new position from the start, or -1 on error.
long long file_seek(FileHandle h, long long offset, SeekFrom from);
void file_close(FileHandle h);

bool file_exists(const std::string& path);
bool delete_file(const std::string& path);
/// True when both paths name the same existing file (same device and inode), also through
/// links or different spellings.
bool same_file(const std::string& a, const std::string& b);

/// Names (without folder) of the entries of `dir` that match the wildcard `pattern`
/// ("*.wav", '*' and '?'), in the order the system lists them. "." and ".." are never returned.
/// `case_insensitive` matches "TAKE.WAV" against "*.wav". Returns false when the folder cannot
/// be read.
bool list_folder(const std::string& dir, const std::string& pattern, bool case_insensitive,
                 std::vector<std::string>& names);
/// True when `path` names an existing directory.
bool is_directory(const std::string& path);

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
