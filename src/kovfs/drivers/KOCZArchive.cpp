/*
 * Turns a mapped KOCZ archive into tables and loads single files from it. read_kocz_archive checks
 * the footer and hands the directory to parse_kocz_directory. That function reads the directory
 * through a bounds-checked Cursor and validates the metadata triples before it fills any table,
 * then builds entries, records and metadata. load_kocz_file copies stored content, or passes
 * compressed content to decompress_zstd, which borrows a decompression context from a process-wide
 * pool and gives it back afterwards. Every failed load logs a line and yields the shared empty
 * content rather than null.
 */
#include "kovfs/drivers/KOCZArchive.h"

#include <atomic>
#include <cstring>

#include <boost/lockfree/queue.hpp>
#include <zstd.h>

#include "ko/Log.h"
#include "kovfs/SharedBuffer.h"

namespace kovfs {

namespace {

const char* kCategory = "VIDADIDADURU";
const char* kBroken = "archive is broken";
const char* kEncrypted = "encrypted archive isn't supported";
constexpr std::uint64_t kFooterSize = 40;
constexpr std::uint32_t kVersion = 3;

// Decompression contexts, shared by every archive and thread; made on
// demand, kept for reuse and freed at exit.
class ContextPool {
public:
    // Runs during static destruction and frees each context still queued; a context that was taken
    // and never given back is not freed here.
    ~ContextPool() {
        ZSTD_DCtx* context = nullptr;
        while (m_queue.pop(context)) ZSTD_freeDCtx(context);
    }
    ZSTD_DCtx* take() {
        ZSTD_DCtx* context = nullptr;
        // Reuses a queued context when there is one; otherwise makes a new one, which may be null
        // if zstd cannot allocate it.
        if (m_queue.pop(context)) return context;
        // Counts attempts to make a context, including any whose creation fails.
        m_created.fetch_add(1, std::memory_order_relaxed);
        return ZSTD_createDCtx();
    }
    void give(ZSTD_DCtx* context) {
        // Null is ignored, and a context the queue does not accept is freed rather than leaked.
        if (context && !m_queue.push(context)) ZSTD_freeDCtx(context);
    }
    std::uint64_t created() const noexcept { return m_created.load(std::memory_order_relaxed); }

private:
    // The queue is constructed with 5 preallocated nodes.
    boost::lockfree::queue<ZSTD_DCtx*> m_queue{5};
    std::atomic<std::uint64_t> m_created{0};
};

// One pool for the process, so contexts made while reading one archive serve every other archive
// too.
ContextPool g_contexts;

// Reads fields from [pos, end); every read checks what remains.
class Cursor {
public:
    Cursor(const std::uint8_t* data, std::uint64_t pos, std::uint64_t end) : m_data(data), m_pos(pos), m_end(end) {}

    bool u64(std::uint64_t& out) {
        const std::uint8_t* p = nullptr;
        if (!bytes(8, p)) return false;
        out = le64(p);
        return true;
    }
    // `count` records of `record_size` bytes: checked by division, never by
    // multiplying an unchecked count.
    bool records(std::uint64_t count, std::uint64_t record_size, const std::uint8_t*& out) {
        // Example: a count of 2^61 with 16-byte records wraps the product to 0, which would pass a
        // multiplied check, but dividing the remaining bytes rejects it. The callers shown pass
        // only non-zero record sizes.
        if (count > (m_end - m_pos) / record_size) return false;
        return bytes(count * record_size, out);
    }
    bool bytes(std::uint64_t n, const std::uint8_t*& out) {
        // Compared with the bytes remaining rather than pos + n against end, so a huge n cannot
        // wrap past the check; a failed read leaves the position unchanged.
        if (n > m_end - m_pos) return false;
        out = m_data + m_pos;
        m_pos += n;
        return true;
    }
    // A count followed by its records.
    bool table(std::uint64_t record_size, std::uint64_t& count, const std::uint8_t*& out) {
        return u64(count) && records(count, record_size, out);
    }

private:
    const std::uint8_t* m_data;
    std::uint64_t m_pos;
    std::uint64_t m_end;
};

// A slice of the name block: empty when it starts beyond the block, cut at its end.
std::string_view slice(const ko::vector<std::uint8_t>& names, std::uint64_t offset, std::uint64_t length) {
    // An offset at or past the end of the block gives an empty view. A length that runs past the
    // end is shortened: offset 8 and length 10 in a 12-byte block give 4 bytes.
    if (offset >= names.size()) return {};
    length = std::min<std::uint64_t>(length, names.size() - offset);
    return {reinterpret_cast<const char*>(names.data() + offset), static_cast<std::size_t>(length)};
}

void make_entries(const ko::vector<std::uint8_t>& names, const std::uint8_t* slices, std::uint64_t count,
                  bool directory, const char* mount_point, const char* archive_path, ko::vector<KOCZEntry>& out) {
    // Each 16-byte slice record is a little-endian offset followed by a length into the name
    // block; the caller has already checked that count records fit.
    out.resize(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string_view name = slice(names, le64(slices + i * 16), le64(slices + i * 16 + 8));
        KOCZEntry& e = out[i];
        e.name.assign(name.data(), name.size());
        // make_entry_paths decides whether the entry is listed. An unlisted entry still keeps its
        // slot, so the later tables stay aligned with it by position.
        e.listed = make_entry_paths(mount_point, name, directory, archive_path, e.paths);
    }
}

}  // namespace

ko::string read_kocz_archive(const std::uint8_t* data, std::uint64_t size, const char* mount_point,
                             const char* archive_path, KOCZTables& tables) {
    tables = KOCZTables{};
    // An archive shorter than the 40-byte footer cannot hold one.
    if (!data || size < kFooterSize) return kBroken;
    const std::uint8_t* footer = data + size - kFooterSize;
    // Footer fields read here: directory size at offset 0, encryption marker at 24, version at 32
    // and tag at 36.
    if (le32(footer + 32) != kVersion || std::memcmp(footer + 36, "KOCZ", 4) != 0) return kBroken;
    // The footer's encryption marker first: an encrypted archive says so
    // whatever its directory size.
    if (le64(footer + 24) != 0) return kEncrypted;
    const std::uint64_t directory_size = le64(footer);
    // The directory needs at least 4 bytes for its leading word and cannot be larger than the
    // bytes before the footer, so the subtraction below cannot underflow. Example: a 1000-byte
    // archive with a directory size of 200 puts the directory at 760, and parsing runs from 764 to
    // 960.
    if (directory_size < 4 || directory_size > size - kFooterSize) return kBroken;
    const std::uint64_t directory = size - kFooterSize - directory_size;
    // A non-zero leading word in the directory also marks the archive as encrypted.
    if (le32(data + directory) != 0) return kEncrypted;
    if (!parse_kocz_directory(data, directory + 4, size - kFooterSize, mount_point, archive_path, tables)) {
        // Cleared again so that a failed parse leaves no partly filled tables.
        tables = KOCZTables{};
        return kBroken;
    }
    // An empty reason signals success.
    return "";
}

bool parse_kocz_directory(const std::uint8_t* data, std::uint64_t directory, std::uint64_t end,
                          const char* mount_point, const char* archive_path, KOCZTables& tables) {
    // Keeps the Cursor's remaining-byte arithmetic from underflowing.
    if (directory > end) return false;
    Cursor in(data, directory, end);
    std::uint64_t n = 0, count_s = 0, count_f = 0, count_i = 0, count_d = 0, count_files = 0;
    const std::uint8_t *block = nullptr, *strings = nullptr, *floats = nullptr, *ints = nullptr;
    const std::uint8_t *dir_names = nullptr, *dir_times = nullptr, *records = nullptr, *triples = nullptr;
    const std::uint8_t *file_names = nullptr, *extras = nullptr;

    // Tables are read in this order: first block, name block, string, float and integer metadata,
    // directory names, then file records. The directory times reuse the directory count, and the
    // triples, names and extras after the records reuse the file count.
    if (!in.table(1, n, block)) return false;
    tables.first_block.assign(block, block + n);
    if (!in.table(1, n, block)) return false;
    tables.names.assign(block, block + n);
    if (!in.table(16, count_s, strings) || !in.table(16, count_f, floats) || !in.table(16, count_i, ints) ||
        !in.table(16, count_d, dir_names) || !in.records(count_d, 8, dir_times) ||
        !in.table(48, count_files, records) || !in.records(count_files, 24, triples) ||
        !in.records(count_files, 16, file_names) || !in.records(count_files, 32, extras))
        return false;

    // Each file's metadata records follow those of the files before it; the
    // triples may not ask for more records than the tables hold.
    std::uint64_t need_s = 0, need_f = 0, need_i = 0;
    for (std::uint64_t i = 0; i < count_files; ++i) {
        const std::uint8_t* t = triples + i * 24;
        const std::uint64_t s = le64(t), f = le64(t + 8), k = le64(t + 16);
        // Written as a subtraction so the running sums cannot overflow. Each need value never
        // exceeds its count, so the subtractions stay non-negative. Example: with 5 string
        // records, triples asking for 3 and then 3 fail at the second, since 3 > 5 - 3.
        if (s > count_s - need_s || f > count_f - need_f || k > count_i - need_i) return false;
        need_s += s;
        need_f += f;
        need_i += k;
    }

    // Tables are filled only after every range and triple has passed its check, so the reads below
    // need no further bounds checks.
    make_entries(tables.names, dir_names, count_d, true, mount_point, archive_path, tables.directories);
    tables.directory_mtimes.resize(static_cast<std::size_t>(count_d));
    for (std::uint64_t j = 0; j < count_d; ++j) tables.directory_mtimes[j] = static_cast<std::int64_t>(le64(dir_times + j * 8));

    tables.records.resize(static_cast<std::size_t>(count_files));
    for (std::uint64_t i = 0; i < count_files; ++i) {
        const std::uint8_t* r = records + i * 48;
        KOCZRecord& rec = tables.records[i];
        rec.offset = le64(r);
        rec.stored = le64(r + 8);
        rec.size = le64(r + 16);
        rec.mtime = static_cast<std::int64_t>(le64(r + 24));
        // Flags and reserved bytes are copied raw; compressed() later reads only bit 0 of the
        // first flag byte.
        std::memcpy(rec.flags, r + 32, 8);
        std::memcpy(rec.reserved, r + 40, 8);
    }
    make_entries(tables.names, file_names, count_files, false, mount_point, archive_path, tables.files);
    tables.file_extras.assign(extras, extras + count_files * 32);

    tables.metadata.resize(static_cast<std::size_t>(count_files));
    std::uint64_t next_s = 0, next_f = 0, next_i = 0;
    // Walks the three metadata tables in order, each file taking the next s, f and k records,
    // which the check above proved available.
    for (std::uint64_t i = 0; i < count_files; ++i) {
        const std::uint8_t* t = triples + i * 24;
        FileMeta* meta = &tables.metadata[i];
        for (std::uint64_t k = le64(t); k > 0; --k, ++next_s) {
            const std::uint8_t* r = strings + next_s * 16;
            // Metadata keys and values are 32-bit offset and length pairs into the name block,
            // clamped by slice.
            const std::string_view key = slice(tables.names, le32(r), le32(r + 4));
            const std::string_view value = slice(tables.names, le32(r + 8), le32(r + 12));
            set_meta_string(meta, key.data(), key.size(), value.data(), value.size());
        }
        for (std::uint64_t k = le64(t + 8); k > 0; --k, ++next_f) {
            const std::uint8_t* r = floats + next_f * 16;
            const std::string_view key = slice(tables.names, le32(r), le32(r + 4));
            double value = 0.0;
            // Copied byte for byte, so the double is taken in the machine's own byte order.
            std::memcpy(&value, r + 8, 8);
            set_meta_float(meta, key.data(), key.size(), value);
        }
        for (std::uint64_t k = le64(t + 16); k > 0; --k, ++next_i) {
            const std::uint8_t* r = ints + next_i * 16;
            const std::string_view key = slice(tables.names, le32(r), le32(r + 4));
            set_meta_int(meta, key.data(), key.size(), static_cast<std::int64_t>(le64(r + 8)));
        }
    }
    return true;
}

BufferPtr<> load_kocz_file(const std::uint8_t* data, std::uint64_t size, const KOCZRecord& record,
                           const char* path) {
    // The data must lie inside the archive, and stored data is the content itself.
    if (!data || !fits(record.offset, record.stored, size) ||
        (!record.compressed() && record.stored != record.size)) {
        ko::log(kCategory, ko::LOG_ERROR, "Can't extract file %s.", path);
        // Returns the shared empty content rather than null, so callers need no null check.
        return empty_archive_content();
    }
    // Compressed data goes to zstd. Stored data is copied out of the mapping into a new buffer, so
    // the result does not depend on the mapping afterwards.
    if (record.compressed()) return decompress_zstd(data + record.offset, record.stored, record.size, path);
    BufferPtr<SharedBuffer> content = SharedBuffer::create(record.size);
    if (!content) {
        ko::log(kCategory, ko::LOG_DEBUG, "Not enough memory to read %s", path);
        return empty_archive_content();
    }
    // A zero-size file skips the copy and returns the empty new buffer.
    if (record.size) std::memcpy(content->mutableData(), data + record.offset, static_cast<std::size_t>(record.size));
    return content;
}

BufferPtr<> decompress_zstd(const std::uint8_t* src, std::uint64_t stored, std::uint64_t size, const char* path) {
    // A zstd block regenerates at most 128 KiB from 4 bytes: refuse sizes the
    // stored bytes cannot produce before allocating them.
    constexpr std::uint64_t kMaxRatio = 32768, kSlack = 1024;
    // Reads the frame header; a frame that does not record its content size, or records a
    // different one, is refused.
    const unsigned long long frame = ZSTD_getFrameContentSize(src, static_cast<std::size_t>(stored));
    // Example: a size of 1,000,000 with 20 stored bytes gives (1,000,000 - 1,024) / 32768 = 30 >
    // 20, so it is refused. Sizes up to 1,024 bytes pass whatever the stored size.
    if (frame == ZSTD_CONTENTSIZE_UNKNOWN || frame == ZSTD_CONTENTSIZE_ERROR || frame != size ||
        (size - std::min(size, kSlack)) / kMaxRatio > stored) {
        ko::log(kCategory, ko::LOG_ERROR, "Can't extract file %s.", path);
        return empty_archive_content();
    }
    BufferPtr<SharedBuffer> content = SharedBuffer::create(size);
    if (!content) {
        ko::log(kCategory, ko::LOG_ERROR, "Not enough memory to decompress: %s.", path);
        return empty_archive_content();
    }
    // May be null when a context cannot be made; ok then stays false.
    ZSTD_DCtx* context = g_contexts.take();
    std::size_t result = 0;
    bool ok = false;
    if (context) {
        result = ZSTD_decompressDCtx(context, content->mutableData(), static_cast<std::size_t>(size), src,
                                     static_cast<std::size_t>(stored));
        // Exactly size bytes must come out, matching the frame header.
        ok = !ZSTD_isError(result) && result == size;
    }
    // Given back whether decompression worked or not; give ignores null.
    g_contexts.give(context);
    if (!ok) {
        ko::log(kCategory, ko::LOG_ERROR, "Can't decompress file %s.", path);
        return empty_archive_content();
    }
    return content;
}

// Counts contexts made, not contexts alive: reusing a pooled context does not raise it.
std::uint64_t zstd_contexts_created() noexcept { return g_contexts.created(); }

}  // namespace kovfs
