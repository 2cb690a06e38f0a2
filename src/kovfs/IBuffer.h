#pragma once
// Shared, immutable, reference-counted byte buffers.
//
// A buffer ends through its own release() (pool, free or delete, whichever
// it came from), never through a plain delete: hold buffers in
// kovfs::BufferPtr, whose deleter calls release() when the last reference
// goes.

#include <cstdint>

#include "ko/Shared.h"

namespace kovfs {

class IBuffer : public ko::Shared {
public:
    // Releases what the object holds; buffers normally end through release().
    ~IBuffer() override = default;

    // Called when the last reference goes: releases what the object holds and
    // gives its memory back to where it came from.
    virtual void release() noexcept = 0;
    // First byte; null for an empty buffer without storage.
    virtual const std::uint8_t* data() const noexcept = 0;
    virtual std::uint64_t size() const noexcept = 0;
};

// A counted buffer pointer: the last release ends the buffer through release().
template <class T = IBuffer>
using BufferPtr = ko::Ptr<T, ko::ReleaseDeleter>;

}  // namespace kovfs
