// RootNode::save: the writer of the version, the file on disk, refusals
// and failures that leave an existing file as it was.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ko/Exception.h"
#include "model/io/ClassWriterFactory.h"
#include "model/RootNode.h"
#include "model/io/kov20/ClassWriter20.h"
#include "model/support/ModelBuilder.h"

namespace {

namespace fs = std::filesystem;
using writertest::Model;

class Save : public ::testing::Test {
protected:
    Save() {
        char pattern[] = "/tmp/kovsaveXXXXXX";
        m_dir = ::mkdtemp(pattern);
        m.node("root");
    }
    ~Save() override { fs::remove_all(m_dir); }

    std::string path(const char* name) const { return m_dir + "/" + name; }

    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void put(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

    // The model as a root node.
    model::ObjectPtr<model::RootNode> root() const {
        auto r = model::createRootNode(model::ClassRegistry::instance());
        r->setRoot(m.root);
        for (const auto& c : m.connectors) r->connectors.push_back(c);
        return r;
    }

    std::string bytes20() const {
        model::ClassWriter20 writer;
        ko::vector<char> out;
        writer.write(*root(), out);
        return std::string(out.begin(), out.end());
    }

    // The message of the save's ko::ExtException ("" when it succeeds).
    std::string saveError(const char* p, std::uint16_t version) {
        try {
            root()->save(p, version);
        } catch (const ko::ExtException& e) {
            return e.what();
        }
        return "";
    }

    // The names in the directory.
    std::string entries() const {
        std::string s;
        for (const auto& e : fs::directory_iterator(m_dir)) s += e.path().filename().string() + " ";
        return s;
    }

    Model m;
    std::string m_dir;
};

TEST_F(Save, WritesTheFileOfTheVersion) {
    const std::string p = path("m.kov");
    const auto before = model::ClassRegistry::instance()->getNumAlivedObjects();
    root()->save(p.c_str(), 20);
    EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), before);
    EXPECT_EQ(read(p), bytes20());
    // Over an existing file, twice: the same bytes; no temporary file stays.
    put(p, std::string(5000, 'x'));
    root()->save(p.c_str(), 20);
    root()->save(p.c_str(), static_cast<std::uint16_t>(65556));  // the low 16 bits: 20
    EXPECT_EQ(read(p), bytes20());
    EXPECT_EQ(entries(), "m.kov ");
    if (model::createClassWriter(10)) {
        root()->save(p.c_str(), static_cast<std::uint16_t>(65546));  // the low 16 bits: 10
        EXPECT_EQ(read(p).substr(0, 5), std::string("KOV\x0a\x00", 5));
    }
}

TEST_F(Save, Factory) {
    EXPECT_EQ(model::createClassWriter(20)->getVersion(), 20);
    EXPECT_EQ(model::createClassWriter(0), nullptr);
    EXPECT_EQ(model::createClassWriter(30), nullptr);
}

TEST_F(Save, RefusalsLeaveAnExistingFileAlone) {
    const std::string p = path("m.kov");
    const std::string missing = path("no/such/dir/m.kov");
    put(p, "old bytes");
    struct Case {
        std::string expected;
        const char* path;
        std::uint16_t version;
        void (*spoil)(Model&);
    };
    const Case cases[] = {
        {"Unsupported version 30", p.c_str(), 30, nullptr},
        {"Unsupported version 0", p.c_str(), 0, nullptr},
        {"Can't save: the path isn't set.", nullptr, 20, nullptr},
        {"Can't open " + missing, missing.c_str(), 20, nullptr},
        {"Can't open " + m_dir, m_dir.c_str(), 20, nullptr},
        {"Unsupported node.", p.c_str(), 20,
         [](Model& m) { m.add("model::LodNode", "lod", m.root); }},
        {"Control node isn't set. Connector: c.", p.c_str(), 20,
         [](Model& m) { m.connector("c", nullptr); }},
    };
    for (const Case& c : cases) {
        if (c.spoil) c.spoil(m);
        EXPECT_EQ(saveError(c.path, c.version), c.expected);
        EXPECT_EQ(read(p), "old bytes") << c.expected;
        EXPECT_EQ(entries(), "m.kov ") << c.expected;
        m.connectors.clear();
    }
}

TEST_F(Save, ModelWithoutTree) {
    const auto empty = model::createRootNode(model::ClassRegistry::instance());
    try {
        empty->save(path("m.kov").c_str(), 20);
        ADD_FAILURE();
    } catch (const ko::ExtException& e) {
        EXPECT_STREQ(e.what(), "Root node isn't set.");
    }
    EXPECT_EQ(entries(), "");
}

TEST_F(Save, FailedWriteLeavesAnExistingFileAlone) {
    const std::string p = path("m.kov");
    put(p, "old bytes");
    // Files may not grow beyond 64 bytes: the write of the new file fails.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = saveError(p.c_str(), 20);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(error, "Can't write " + p);
    EXPECT_EQ(read(p), "old bytes");
    EXPECT_EQ(entries(), "m.kov ");
}

TEST_F(Save, ReadOnlyDirectory) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string p = path("m.kov");
    put(p, "old bytes");
    ::chmod(m_dir.c_str(), 0555);
    EXPECT_EQ(saveError(p.c_str(), 20), "Can't open " + p);
    ::chmod(m_dir.c_str(), 0755);
    EXPECT_EQ(read(p), "old bytes");
}

TEST_F(Save, KeepsLinksAndPermissions) {
    const std::string target = path("target.kov");
    const std::string link = path("link.kov");
    put(target, "old");
    ::chmod(target.c_str(), 0640);
    fs::create_symlink(target, link);
    root()->save(link.c_str(), 20);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(target), bytes20());
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
