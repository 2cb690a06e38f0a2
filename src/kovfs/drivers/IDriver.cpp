/*
 * Implements the base record shared by every driver and the table of built-in driver factories.
 */
#include "kovfs/drivers/IDriver.h"

#include "kovfs/drivers/FSDriver.h"
#include "kovfs/drivers/KOCZDriver.h"
#include "kovfs/drivers/ZDriver.h"

namespace kovfs {

namespace {
// Null arguments become empty strings, so the record's accessors always return a valid string.
const char* or_empty(const char* s) { return s ? s : ""; }
}  // namespace

IDriver::IDriver(std::uint64_t id, const char* source, const char* source_path, const char* mount_point,
                 const char* tag)
    : m_tag(or_empty(tag)),
      m_source_path(or_empty(source_path)),
      m_source(or_empty(source)),
      m_mount_point(or_empty(mount_point)),
      m_id(id) {}

IDriver::~IDriver() = default;

const DriverFactory* builtin_driver_factories() {
    // A static array, so the returned pointer stays valid for the whole run.
    static const DriverFactory factories[kBuiltinFactoryCount] = {
        &FSDriver::create,
        &ZDriver::create,
        &KOCZDriver::create,
    };
    return factories;
}

}  // namespace kovfs
