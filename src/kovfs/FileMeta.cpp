/*
 * Reads ".metadata.json" texts into a DriverMeta, and reads or writes single typed values of a
 * FileMeta. parse_metadata_json bounds the text first, by size and then by nesting, and only then
 * lets yajl build a tree, which Tree frees on every exit. It walks the tree as root object, then
 * one object per file, then entries shaped {"type": ..., "value": ...}. file_meta and meta_slot
 * find or create entries by string view, and the set_meta_* functions reuse meta_slot, so parsed
 * and stored values land in the same slots. Failures throw ko::JsonError, and values stored before
 * a failure stay in out.
 */
#include "kovfs/FileMeta.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <system_error>

#include <yajl/yajl_tree.h>

#include "ko/Log.h"

namespace kovfs {

namespace {

// Lets unique_ptr free the whole yajl tree, so each throw after parsing still releases it.
struct TreeDeleter {
    void operator()(yajl_val v) const noexcept { yajl_tree_free(v); }
};
using Tree = std::unique_ptr<yajl_val_s, TreeDeleter>;

// Scans the object's keys in order, so with duplicate keys the first one wins; an absent key gives
// null. object must be a yajl object.
yajl_val member(yajl_val object, const char* name) {
    const auto& o = object->u.object;
    for (std::size_t i = 0; i < o.len; ++i) {
        if (std::strcmp(o.keys[i], name) == 0) return o.values[i];
    }
    return nullptr;
}

// The number's own text has integer form: optional '-', digits only, and
// fits a signed 64-bit value.
bool integer_form(yajl_val v, std::int64_t* out) {
    // Reads the number's raw text, not yajl's converted value. "42" and "-7" pass; "4.0" and "1e3"
    // stop early, so ptr != end; "9223372036854775808" fails as out of range.
    const char* text = v->u.number.r;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, *out);
    return ec == std::errc() && ptr == end;
}

// Parsed without the C locale's influence (a ',' decimal locale must not
// make "3.5" fail).
bool double_form(yajl_val v, double* out) {
    // Accepts any text that from_chars reads whole as a double, integer text included: "3" gives
    // 3.0. Out-of-range text such as "1e999" fails.
    const char* text = v->u.number.r;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, *out);
    return ec == std::errc() && ptr == end;
}

[[noreturn]] void type_error() { throw ko::JsonError("json type error"); }

// Looks up by string_view, so a key string is built only for a new file, which starts with empty
// metadata.
FileMeta& file_meta(DriverMeta& out, const char* file_key) {
    auto it = out.find(std::string_view(file_key));
    if (it == out.end()) it = out.try_emplace(ko::string(file_key)).first;
    return it->second;
}

// A new slot holds INT 0 until the caller's set_* call gives it its type and value.
MetaValue& meta_slot(FileMeta& meta, std::string_view key) {
    auto it = meta.find(key);
    if (it == meta.end()) it = meta.try_emplace(ko::string(key.data(), key.size())).first;
    return it->second;
}

// Refuses a text whose objects and arrays nest deeper than the limit,
// counting brackets outside strings and comments as the parser reads them.
void check_metadata_depth(const char* text, std::size_t length) {
    // Example: {"a":[1]} reaches depth 2. Brackets inside strings are skipped, and a closer at
    // depth 0 is ignored rather than making the depth negative.
    int depth = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < length && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < length && text[i + 1] == '/') {
            while (i < length && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < length && text[i + 1] == '*') {
            for (i += 2; i + 1 < length && !(text[i] == '*' && text[i + 1] == '/');) ++i;
            ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxMetadataDepth)
                throw ko::JsonError(ko::format("JSON error: metadata nested deeper than %d levels", kMaxMetadataDepth));
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

}  // namespace

// A text of exactly kMaxMetadataBytes bytes is accepted; one byte more throws.
void check_metadata_size(std::uint64_t bytes) {
    if (bytes > kMaxMetadataBytes)
        throw ko::JsonError(ko::format("JSON error: metadata of %llu bytes is larger than %llu bytes",
                                       static_cast<unsigned long long>(bytes),
                                       static_cast<unsigned long long>(kMaxMetadataBytes)));
}

bool parse_metadata_json(const char* text, DriverMeta& out) {
    // A null or empty text counts as success and leaves out unchanged.
    if (!text || !*text) return true;
    // strnlen stops after kMaxMetadataBytes + 1 bytes, so any longer text measures as that count
    // and fails the size check without being read to its end.
    const std::size_t length = ::strnlen(text, kMaxMetadataBytes + 1);
    check_metadata_size(length);
    check_metadata_depth(text, length);

    char error[1024];
    error[0] = '\0';
    Tree tree(yajl_tree_parse(text, error, sizeof error));
    if (!tree) {
        error[sizeof error - 1] = '\0';
        throw ko::JsonError(ko::string("JSON error: ") + error);
    }
    yajl_val root = tree.get();
    // A valid root that is not an object, such as an array, is accepted and stores nothing.
    if (!YAJL_IS_OBJECT(root)) return true;

    for (std::size_t fi = 0; fi < root->u.object.len; ++fi) {
        const char* file_key = root->u.object.keys[fi];
        yajl_val entries = root->u.object.values[fi];
        // A file whose value is not an object is skipped without an error.
        if (!YAJL_IS_OBJECT(entries)) continue;

        for (std::size_t mi = 0; mi < entries->u.object.len; ++mi) {
            const char* key = entries->u.object.keys[mi];
            yajl_val item = entries->u.object.values[mi];

            // Each entry must be an object with a string "type" and some "value". One malformed
            // entry throws, and the entries after it are never read.
            yajl_val type = YAJL_IS_OBJECT(item) ? member(item, "type") : nullptr;
            if (!type) throw ko::JsonError("Can't get json type");
            if (!YAJL_IS_STRING(type)) type_error();
            yajl_val value = member(item, "value");
            if (!value) throw ko::JsonError("Can't get json value");

            const char* type_name = type->u.string;
            if (std::strcmp(type_name, "int") == 0) {
                // The file's map is created before the value is checked, so a type error can leave
                // an empty entry for this file in out.
                FileMeta& meta = file_meta(out, file_key);
                std::int64_t i = 0;
                if (!YAJL_IS_NUMBER(value) || !integer_form(value, &i)) type_error();
                meta_slot(meta, key).set_int(i);
            } else if (std::strcmp(type_name, "float") == 0) {
                FileMeta& meta = file_meta(out, file_key);
                if (!YAJL_IS_NUMBER(value)) type_error();
                double d = 0.0;
                std::int64_t i = 0;
                // Example: the values 3.5 and 3 both pass double_form, giving 3.5 and 3.0. Text
                // that neither reader takes whole throws.
                if (double_form(value, &d)) {
                } else if (integer_form(value, &i)) {
                    d = static_cast<double>(i);
                } else {
                    type_error();
                }
                meta_slot(meta, key).set_float(d);
            } else if (std::strcmp(type_name, "string") == 0) {
                FileMeta& meta = file_meta(out, file_key);
                if (!YAJL_IS_STRING(value)) type_error();
                meta_slot(meta, key).set_string(value->u.string);
            }
            // Any other type name is not ours: ignored.
        }
    }
    // Failures are reported only by throwing, so this answer is always true.
    return true;
}

// The pointer stored in out points into the stored string and stays valid until that value is
// replaced or its map ends.
bool get_meta_string(const FileMeta* meta, const char* key, const char** out) {
    if (!meta || !key) return false;
    auto it = meta->find(std::string_view(key));
    // A value of another type is not converted: an INT 3 read with get_meta_float answers false.
    if (it == meta->end() || it->second.type != MetaValue::STRING) return false;
    *out = it->second.s.c_str();
    return true;
}

bool get_meta_float(const FileMeta* meta, const char* key, double* out) {
    if (!meta || !key) return false;
    auto it = meta->find(std::string_view(key));
    if (it == meta->end() || it->second.type != MetaValue::FLOAT) return false;
    *out = it->second.f;
    return true;
}

bool get_meta_int(const FileMeta* meta, const char* key, std::int64_t* out) {
    if (!meta || !key) return false;
    auto it = meta->find(std::string_view(key));
    if (it == meta->end() || it->second.type != MetaValue::INT) return false;
    *out = it->second.i;
    return true;
}

// meta is dereferenced without a check. The key is taken by its length, so it needs no terminator.
void set_meta_int(FileMeta* meta, const char* key, std::size_t key_len, std::int64_t value) {
    meta_slot(*meta, std::string_view(key, key_len)).set_int(value);
}

void set_meta_float(FileMeta* meta, const char* key, std::size_t key_len, double value) {
    meta_slot(*meta, std::string_view(key, key_len)).set_float(value);
}

void set_meta_string(FileMeta* meta, const char* key, std::size_t key_len, const char* value, std::size_t value_len) {
    meta_slot(*meta, std::string_view(key, key_len)).set_string(std::string_view(value, value_len));
}

}  // namespace kovfs
