#pragma once
// Closes a file on every way out of a scope.

#include "kovfs/IFile.h"

namespace kovfs {

class FileCloser {
public:
    explicit FileCloser(IFile* file) noexcept : m_file(file) {}
    ~FileCloser() {
        if (m_file) m_file->close();
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    IFile* m_file;
};

}  // namespace kovfs
