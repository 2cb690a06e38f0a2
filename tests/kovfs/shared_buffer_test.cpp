/*
 * Checks SharedBuffer::create: the payload starts 32 bytes after the object on a 16-byte boundary,
 * references are counted through BufferPtr, and failed or impossible sizes return null after
 * logging.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "ko/Allocator.h"
#include "kovfs/SharedBuffer.h"

namespace {

TEST(SharedBuffer, PayloadFollowsTheHeader) {
    for (std::uint64_t size : {0ull, 1ull, 100ull, 1ull << 20}) {
        auto buffer = kovfs::SharedBuffer::create(size);
        ASSERT_TRUE(buffer) << size;
        EXPECT_EQ(buffer->refCount(), 1u);
        EXPECT_EQ(buffer->size(), size);
        // data() sits 32 bytes past the object address for every size, including 0.
        EXPECT_EQ(buffer->data(), reinterpret_cast<const std::uint8_t*>(buffer.get()) + 32);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->data()) % 16, 0u);
        std::memset(buffer->mutableData(), 0x5A, size);  // the whole payload is writable
    }
}

TEST(SharedBuffer, SharedThroughTheBufferInterface) {
    auto buffer = kovfs::SharedBuffer::create(5);
    std::memcpy(buffer->mutableData(), "hello", 5);
    // Converting to the interface pointer adds a reference rather than moving one.
    kovfs::BufferPtr<kovfs::IBuffer> shared = buffer;
    EXPECT_EQ(buffer->refCount(), 2u);
    buffer.reset();
    // The remaining reference keeps the content; dropping it releases the
    // block once (a second free or a leak would show under the sanitizer).
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shared->data()), shared->size()), "hello");
    EXPECT_EQ(shared->refCount(), 1u);
    shared.reset();
    EXPECT_FALSE(shared);
}

TEST(SharedBuffer, FailedCreateReportsBothSitesAndReturnsNull) {
    // Every allocation fails, so create has to report it.
    ko::setMallocHook([](std::size_t) -> void* { return nullptr; });
    testing::internal::CaptureStderr();
    auto buffer = kovfs::SharedBuffer::create(100);
    const std::string log = testing::internal::GetCapturedStderr();
    ko::setMallocHook(nullptr);
    EXPECT_FALSE(buffer);
    // The allocator is asked for 132 bytes, the 100-byte payload plus the 32-byte header, and its
    // report comes before the buffer's own.
    const auto first = log.find("of memory in ko_malloc for 132 bytes.");
    const auto second = log.find("of memory in SharedBuffer for 100 bytes.");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(second, std::string::npos) << log;
    EXPECT_LT(first, second);
}

TEST(SharedBuffer, SizeWithoutRoomForTheHeaderIsRefused) {
    testing::internal::CaptureStderr();
    // Adding the 32-byte header to 2^64 - 9 would wrap, so create refuses and reports the
    // requested size, 18446744073709551607.
    auto buffer = kovfs::SharedBuffer::create(std::numeric_limits<std::uint64_t>::max() - 8);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(buffer);
    EXPECT_NE(log.find("of memory in SharedBuffer for 18446744073709551607 bytes."), std::string::npos) << log;
}

}  // namespace
