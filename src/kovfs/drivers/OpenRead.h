#pragma once
// Opening existing files of the operating system's file system for reading.

#include <cstdint>

#include "kovfs/FileMeta.h"
#include "kovfs/IFile.h"
#include "kovfs/drivers/FilePool.h"
#include "kovfs/drivers/OpenCounter.h"

namespace kovfs {

// Files of at least this many bytes are served from a memory mapping;
// smaller ones are loaded into memory on first use.
extern std::uint64_t map_size_threshold;

// Opens an existing regular file for reading: mapped or loaded by size.
// name, source and meta go into the file; the counter, when given, is
// incremented now and decremented at close. Null when the path is not a
// readable regular file (nothing is logged).
IFile* open_mapped_or_ro(const char* path, const char* name, const char* source, const FileMeta* meta,
                         OpenCounter* counter);

}  // namespace kovfs
