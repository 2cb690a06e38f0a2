// The extension module's entry and its module functions.

#include <dlfcn.h>

#include <cstdint>
#include <mutex>
#include <string>

#include <pybind11/pybind11.h>

#include "ko/Log.h"
#include "ko/TaskQueueManager.h"
#include "model/ClassRegistry.h"
#include "pykov/ModuleLoad.h"
#include "pykov/module/Adapt.h"
#include "pykov/module/ArgumentErrors.h"
#include "pykov/module/Classes.h"

namespace py = pybind11;

namespace {

// The text goes in as the argument of a "%s" format, so a '%' in a script's message is written as
// it is and never read as a directive.
void logText(int level, const std::string& text) {
    ko::log("PYKOV", level, "%s", text.c_str());
}

// The functions bound as log_error, log_info, log_warning and log_debug; each only fixes the level
// it passes to logText.
void logError(const std::string& text) {
    logText(ko::LOG_ERROR, text);
}
void logInfo(const std::string& text) {
    logText(ko::LOG_INFO, text);
}
void logWarning(const std::string& text) {
    logText(ko::LOG_WARNING, text);
}
void logDebug(const std::string& text) {
    logText(ko::LOG_DEBUG, text);
}

void init() {
    ko::TaskQueueManager::createInstance();
}

void deinit() {
    ko::TaskQueueManager::destroyInstance();
}

// The registry's count converted to a signed 64-bit integer, which reaches Python as an int.
std::int64_t getNumAlivedObjects() {
    return static_cast<std::int64_t>(model::ClassRegistry::instance()->getNumAlivedObjects());
}

std::string getVersion() {
    return pykov::getVersionText();
}

bool devMode() {
    return pykov::isDevMode();
}

// The module's own file, found through the address of one of its functions.
const char* modulePath() {
    Dl_info info{};
    // When dladdr finds no file for the address it returns 0, and onModuleLoad then gets a null
    // path.
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0)
        return nullptr;
    return info.dli_fname;
}

// What the loader's attach hook does elsewhere: once per process, before the
// module is created.
void loadOnce() {
    // A function-local once_flag: a later import of the module in the same process does not run
    // onModuleLoad again.
    static std::once_flag once;
    std::call_once(once, [] { pykov::onModuleLoad(modulePath()); });
}

void defineModule(py::module_& m) {
    using pykov::adapt::function;
    m.def("init", function(&init), "Initialization of plugin.");
    m.def("deinit", function(&deinit), "Deinitialization of plugin.");
    m.def("get_num_alived_objects", function(&getNumAlivedObjects), "Returns number of alived objects.");
    m.def("get_version", function(&getVersion), "Returns version of bindings.");
    m.def("dev_mode", function(&devMode), "Returns if development mode is enabled.");
    m.def("log_error", function(&logError), "Writes error message to log.");
    m.def("log_info", function(&logInfo), "Writes info message to log.");
    m.def("log_warning", function(&logWarning), "Writes warning message to log.");
    m.def("log_debug", function(&logDebug), "Writes debug message to log.");
    pykov::module::registerClasses(m);
    pykov::module::ArgumentErrors::install(m);
}

// The module's definition has static storage because the module created from it keeps pointing at
// it for as long as it lives.
py::module_::module_def g_moduleDef;

}  // namespace

PYBIND11_PLUGIN_IMPL(pykov) {
    // The Python version the module was built for, as major.minor text, is checked against the
    // running interpreter's; a non-empty result is the mismatch message, raised as ImportError
    // before anything is set up.
    const std::string mismatch = pykov::checkInterpreterVersion(
        PYBIND11_TOSTRING(PY_MAJOR_VERSION) "." PYBIND11_TOSTRING(PY_MINOR_VERSION), Py_GetVersion());
    if (!mismatch.empty()) {
        PyErr_SetString(PyExc_ImportError, mismatch.c_str());
        return nullptr;
    }
    try {
        loadOnce();
        PYBIND11_ENSURE_INTERNALS_READY
        auto m = py::module_::create_extension_module("pykov", nullptr, &g_moduleDef);
        defineModule(m);
        return m.ptr();
    }
    // A C++ exception from loadOnce, the internals setup or defineModule ends the import with a
    // Python error and a null result.
    PYBIND11_CATCH_INIT_EXCEPTIONS
}
