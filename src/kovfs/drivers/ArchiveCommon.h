#pragma once
// Pieces shared by the zip and KOCZ readers: little-endian field reads over
// a bounded byte range, entry paths below a mount point, the archive path of
// a source, and the file class whose content is loaded from the archive on
// first use.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "ko/Allocator.h"
#include "ko/String.h"
#include "kovfs/FileMeta.h"
#include "kovfs/FileStat.h"
#include "kovfs/IFile.h"
#include "kovfs/MappedFileBuffer.h"
#include "kovfs/drivers/FilePool.h"
#include "kovfs/drivers/IDriver.h"

namespace kovfs {

// Little-endian fields; the caller has checked that they lie inside the data.
inline std::uint16_t le16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t le64(const std::uint8_t* p) noexcept {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// True when [offset, offset + length) lies inside a range of `size` bytes.
inline bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) noexcept {
    return offset <= size && length <= size - offset;
}

// The virtual path of an archive entry and its lower-cased form.
struct EntryPaths {
    ko::StackStringBuf<256> vfs_path;
    ko::StackStringBuf<256> lower_path;
};

// Fills `paths` for the entry `name` of an archive mounted at mount_point:
// the two joined with '/' and normalised (case kept), without trailing
// separators when `directory`, then lower-cased. An entry that would land
// outside its mount point (a ".." segment in its normalised name) is
// refused with a WARNING naming the entry and the archive; the answer is
// then false.
bool make_entry_paths(const char* mount_point, std::string_view name, bool directory, const char* archive,
                      EntryPaths& paths);

// The archive a source names: the source itself when it ends with "." and
// the extension in any ASCII letter case, otherwise the source with the
// extension appended.
ko::string archive_path_for(std::string_view source, std::string_view extension);

// A shared empty buffer: the content of entries that cannot be loaded.
const BufferPtr<>& empty_archive_content();

// What the zip and KOCZ drivers share: the archive's mapping, which is
// dropped while no file of the driver is open.
class ArchiveDriver : public IDriver {
public:
    ArchiveDriver(std::uint64_t id, const char* source, const char* archive_path, const char* mount_point,
                  const char* tag, BufferPtr<MappedFileBuffer> archive)
        : IDriver(id, source, archive_path, mount_point, tag), m_archive(std::move(archive)) {}

    bool has_open_files() const override { return open_files().any_open(); }
    void release() override { delete this; }
    // Unmaps the archive while no file is open; the next open maps it again.
    void release_cached_data() override {
        if (!has_open_files()) m_archive->unmap();
    }
    bool skip_open_observer() const override { return false; }

protected:
    BufferPtr<MappedFileBuffer> m_archive;
};

// A read-only file whose content is loaded from its archive on first use.
// The driver's open-file counter is raised at construction and lowered at
// destruction; derived classes give the object back to their pool on close.
class ArchiveFile : public IFile {
public:
    ArchiveFile(BufferPtr<MappedFileBuffer> archive, std::uint64_t size, OpenCounter* counter,
                const FileMeta* meta) noexcept;
    ~ArchiveFile() override;

    // Copies from the loaded content; a content shorter than the position
    // (a failed load) reads as the end of the file.
    std::uint64_t read(void* dst, std::uint64_t n) override;
    std::uint64_t write(const void*, std::uint64_t) override { return 0; }
    std::uint64_t tell() const override { return m_position; }
    // Refuses a position beyond the entry's size.
    bool seek(std::uint64_t position) override;
    std::uint64_t size() const override { return m_size; }
    BufferPtr<> get_buffer() override;
    bool get_meta_string(const char* key, const char** out) const override;
    bool get_meta_float(const char* key, double* out) const override;
    bool get_meta_int(const char* key, std::int64_t* out) const override;

protected:
    // The entry's content (never null: the shared empty buffer on failure).
    virtual BufferPtr<> load() = 0;

    BufferPtr<MappedFileBuffer> m_archive;

private:
    BufferPtr<> m_content;
    std::uint64_t m_position = 0;
    std::uint64_t m_size;
    OpenCounter* m_counter;
    const FileMeta* m_meta;
};

}  // namespace kovfs
