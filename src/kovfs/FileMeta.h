#pragma once
// Typed per-file metadata (integers, doubles and strings under string keys),
// read from ".metadata.json" or stored by archive readers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "ko/Allocator.h"
#include "kovfs/JsonError.h"

namespace kovfs {

// FNV-1a over the key's bytes; looks up ko::string keys by any string view.
struct MetaKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned char c : key) {
            h ^= c;
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};

template <class V>
class MetaMap : public ko::unordered_map<ko::string, V, MetaKeyHash, std::equal_to<>> {
public:
    MetaMap() {
        this->max_load_factor(1.0f);
        this->rehash(8);
    }
};

struct MetaValue {
    enum Type : std::int32_t { INT = 0, FLOAT = 1, STRING = 2 };

    std::int32_t type = INT;
    std::int64_t i = 0;  // valid when type == INT
    double f = 0.0;      // valid when type == FLOAT
    ko::string s;        // valid when type == STRING

    void set_int(std::int64_t v) {
        s.clear();
        s.shrink_to_fit();
        type = INT;
        i = v;
    }
    void set_float(double v) {
        s.clear();
        s.shrink_to_fit();
        type = FLOAT;
        f = v;
    }
    void set_string(std::string_view v) {
        type = STRING;
        s.assign(v.data(), v.size());
    }
};

// The metadata of one file: metadata key -> value.
class FileMeta : public MetaMap<MetaValue> {};

// The metadata of one source: file key -> that file's metadata. Entries
// never move, so pointers to a FileMeta and to its strings stay valid
// while the map lives and the entry is not replaced.
class DriverMeta : public MetaMap<FileMeta> {};

// Limits of a ".metadata.json" text, far beyond real files (whose values are
// three levels deep): larger or deeper texts are refused before they are
// parsed, so a hostile file can neither exhaust memory nor the stack.
inline constexpr std::uint64_t kMaxMetadataBytes = 4u << 20;
inline constexpr int kMaxMetadataDepth = 32;

// Throws ko::JsonError "JSON error: ..." when a metadata text of that many
// bytes is larger than kMaxMetadataBytes; readers ask before they load one.
void check_metadata_size(std::uint64_t bytes);

// Parses a NUL-terminated ".metadata.json" text into `out`. Answers true;
// every failure throws ko::JsonError (values stored before it stay). A text
// beyond the limits above fails as a JSON error before anything is parsed.
bool parse_metadata_json(const char* text, DriverMeta& out);

// Look-ups: false when meta or key is null, the key is absent or the value
// has another type (never converted).
bool get_meta_string(const FileMeta* meta, const char* key, const char** out);
bool get_meta_float(const FileMeta* meta, const char* key, double* out);
bool get_meta_int(const FileMeta* meta, const char* key, std::int64_t* out);

// Stores: insert the key or replace its value.
void set_meta_int(FileMeta* meta, const char* key, std::size_t key_len, std::int64_t value);
void set_meta_float(FileMeta* meta, const char* key, std::size_t key_len, double value);
void set_meta_string(FileMeta* meta, const char* key, std::size_t key_len, const char* value, std::size_t value_len);

}  // namespace kovfs
