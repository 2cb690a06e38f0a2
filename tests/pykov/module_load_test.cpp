/*
 * Exercises the pykov load-time helpers: the interpreter version check, path joining, the dev-mode
 * flag and the version text. The dev-mode flag is set by onModuleLoad from whether an entry named
 * dev_mode.json sits in the module's own directory, and is read back through isDevMode. The
 * DevModeFlag fixture gives each test a fresh temporary directory holding a module file. Because
 * the flag and the current directory are process-wide, TearDown restores both so later tests start
 * from the same state.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "pykov/ModuleLoad.h"

namespace fs = std::filesystem;

namespace {

// Refused cases expect this prefix followed by the running text and a period, so a null running
// text gives the prefix and "." alone.
const char* const kMismatch311 =
    "Python version mismatch: module was compiled for Python 3.11, but the interpreter version is "
    "incompatible: ";

// A running text is accepted only when it starts with "3.11" and the next character is either
// absent or not a digit; "3.110" is refused for a longer minor version, and "3.1" for being a
// prefix of the compiled one.
TEST(InterpreterVersion, AcceptsOnlyTheCompiledMinorVersion) {
    struct Case {
        const char* running;
        bool accepted;
    };
    const Case cases[] = {
        {"3.11.7 (main, Dec  1 2026, 10:00:00) [GCC 12.2.0]", true},
        {"3.11.0rc1 (default)", true},
        {"3.11", true},    // nothing after the minor version
        {"3.11+", true},   // a non-digit right after it
        {"3.110", false},  // a longer minor version
        {"3.1", false},
        {"3.1.0 (default)", false},
        {"3.12.1 (main)", false},
        {"3.10.12 (main)", false},
        {"2.11.1", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The error text is empty on acceptance; the running text is streamed into each failure so
        // the failing case can be told apart.
        const std::string error = pykov::checkInterpreterVersion("3.11", c.running);
        if (c.accepted) {
            EXPECT_EQ(error, "") << c.running;
        } else {
            EXPECT_EQ(error, std::string(kMismatch311) + c.running + ".") << c.running;
        }
    }
}

TEST(InterpreterVersion, NullInterpreterTextIsRefused) {
    EXPECT_EQ(pykov::checkInterpreterVersion("3.11", nullptr), std::string(kMismatch311) + ".");
}

// A separator is added only between a non-empty directory and the name, and not when the directory
// already ends in one; both '/' and '\\' count as a trailing separator.
TEST(ModulePaths, JoinPath) {
    EXPECT_EQ(pykov::joinPath("", "dev_mode.json"), "dev_mode.json");
    EXPECT_EQ(pykov::joinPath("/a/b", "dev_mode.json"), "/a/b/dev_mode.json");
    EXPECT_EQ(pykov::joinPath("/a/b/", "dev_mode.json"), "/a/b/dev_mode.json");
    EXPECT_EQ(pykov::joinPath("C:\\a\\", "dev_mode.json"), "C:\\a\\dev_mode.json");
}

// A fresh directory holding a stand-in module file; removed afterwards.
class DevModeFlag : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so pattern holds the created directory's
        // name afterwards.
        char pattern[] = "/tmp/pykov_load_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        std::ofstream(m_dir / "pykov.so") << "module";
    }
    void TearDown() override {
        // The current directory is restored before removal, because a test may have moved into
        // m_dir; isDevMode is global, so it is reset here for the next test.
        fs::current_path(m_saved);
        fs::remove_all(m_dir);
        pykov::g_devMode = false;
    }

    fs::path m_dir;
    // Captured when the fixture is constructed, before any test body changes the current
    // directory.
    fs::path m_saved = fs::current_path();
};

TEST_F(DevModeFlag, FollowsTheEntryBesideTheModule) {
    const std::string module = (m_dir / "pykov.so").string();

    pykov::onModuleLoad(module.c_str());
    EXPECT_FALSE(pykov::isDevMode());

    // Only the existence of the entry decides the flag; its contents play no part.
    std::ofstream(m_dir / "dev_mode.json");  // empty file, never read
    pykov::onModuleLoad(module.c_str());
    EXPECT_TRUE(pykov::isDevMode());

    fs::remove(m_dir / "dev_mode.json");
    fs::create_directory(m_dir / "dev_mode.json");  // a directory counts too
    pykov::onModuleLoad(module.c_str());
    EXPECT_TRUE(pykov::isDevMode());

    fs::remove(m_dir / "dev_mode.json");
    // A symlink to a missing target still switches the flag on, so the entry itself is checked and
    // not what it points to.
    fs::create_symlink(m_dir / "missing", m_dir / "dev_mode.json");  // any entry
    pykov::onModuleLoad(module.c_str());
    EXPECT_TRUE(pykov::isDevMode());
}

// The relative path is resolved against the current directory at load; moving to "/" afterwards
// leaves the flag as it was.
TEST_F(DevModeFlag, RelativeModulePathUsesTheCurrentDirectoryAtLoad) {
    std::ofstream(m_dir / "dev_mode.json");
    fs::current_path(m_dir);
    pykov::onModuleLoad("pykov.so");
    EXPECT_TRUE(pykov::isDevMode());
    fs::current_path("/");
    EXPECT_TRUE(pykov::isDevMode());
}

TEST_F(DevModeFlag, DirectoryNamesAreBytes) {
    // Neither UTF-8 nor free of backslashes: still the module's own directory.
    const fs::path odd = m_dir / "odd\xff\\dir";
    fs::create_directory(odd);
    std::ofstream(odd / "dev_mode.json");
    const std::string module = (odd / "pykov.so").string();
    pykov::onModuleLoad(module.c_str());
    EXPECT_TRUE(pykov::isDevMode());

    // If the backslash were taken as a separator, the module's directory would be this one; its
    // dev_mode.json must not switch the flag on.
    fs::create_directory(m_dir / "odd\xff");  // what a '\\' separator would find
    std::ofstream(m_dir / "odd\xff" / "dev_mode.json");
    fs::remove(odd / "dev_mode.json");
    pykov::onModuleLoad(module.c_str());
    EXPECT_FALSE(pykov::isDevMode());
}

TEST_F(DevModeFlag, LongModulePath) {
    fs::path deep = m_dir;
    // Eight names of 60 letters add 488 bytes, pushing the module path past the 260 the assertion
    // below requires.
    for (int i = 0; i < 8; ++i)
        deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    std::ofstream(deep / "pykov.so") << "module";
    std::ofstream(deep / "dev_mode.json");
    const std::string module = (deep / "pykov.so").string();
    ASSERT_GT(module.size(), 260u);
    pykov::onModuleLoad(module.c_str());
    EXPECT_TRUE(pykov::isDevMode());
}

// Neither a null nor an empty path switches the flag on, and the version text is expected to stay
// empty after a load without a path.
TEST_F(DevModeFlag, NoPathLeavesTheFlagAlone) {
    pykov::onModuleLoad(nullptr);
    EXPECT_FALSE(pykov::isDevMode());
    EXPECT_STREQ(pykov::getVersionText(), "");
    pykov::onModuleLoad("");
    EXPECT_FALSE(pykov::isDevMode());
}

TEST(VersionText, FilledAtLoad) {
    // A load from a path that doesn't exist still fills the version text, either four dotted
    // numbers or DEBUG, and leaves dev mode off.
    pykov::onModuleLoad("/nonexistent/pykov.so");
    const std::string text = pykov::getVersionText();
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d+\.\d+\.\d+\.\d+|DEBUG)"))) << text;
    EXPECT_FALSE(pykov::isDevMode());
}

}  // namespace
