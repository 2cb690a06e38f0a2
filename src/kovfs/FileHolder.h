#pragma once
// Closes a file opened through the real-path layer when the holder leaves
// its scope, normally or by an exception.

#include "kovfs/IFile.h"
#include "kovfs/RealPathFS.h"

namespace kovfs {

class FileHolder {
public:
    explicit FileHolder(IFile* file) noexcept : m_file(file) {}
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    ~FileHolder() { close(); }

    IFile* get() const noexcept { return m_file; }
    explicit operator bool() const noexcept { return m_file != nullptr; }
    // Closes the file now; later calls do nothing.
    void close() noexcept {
        if (m_file) VFS_close(m_file);
        m_file = nullptr;
    }

private:
    IFile* m_file;
};

}  // namespace kovfs
