#pragma once
// The default entries of the real-path table.

#include <cstdint>

#include "kovfs/RealPathFS.h"

namespace kovfs::detail {

// What is_dir answers for a directory (the directory attribute bit).
constexpr int kDirectoryAttribute = 16;

// Logs the failure of an open for rewriting or appending.
void log_open_failure(const char* path);

IFile* open_read(const char* path);
IFile* open_rewrite(const char* path);
IFile* open_append(const char* path);
bool exists(const char* path);
int is_dir(const char* path);
std::int32_t get_type(const char* path);
bool list_dir(const char* dir, ListDirCallback callback, void* user);
bool make_dirs(const char* path);
bool remove(const char* path);
std::int64_t mtime(const char* path);
std::uint64_t file_size(const char* path);
void stat(const char* path, FileStat* out);
void list_drives(ListDrivesCallback callback, void* user);
void saved_games_dir(char out[kFolderBufferSize]);
void temp_dir(char out[kFolderBufferSize]);
void local_app_data_dir(char out[kFolderBufferSize]);
void full_path_or_current_dir(const char* path, char out[kFolderBufferSize]);
bool full_path(char* out, std::int32_t out_size, const char* path);

}  // namespace kovfs::detail
