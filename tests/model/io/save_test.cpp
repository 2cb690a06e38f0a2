// RootNode::save: the writer of the version, the file on disk, refusals
// and failures that leave an existing file as it was.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ko/Exception.h"
#include "ko/Log.h"
#include "ko/support/ChildProcess.h"
#include "model/io/ClassWriterFactory.h"
#include "model/RootNode.h"
#include "model/io/kov20/ClassWriter20.h"
#include "model/support/ModelBuilder.h"

namespace {

namespace fs = std::filesystem;
using writertest::Model;

// From now on, in this process, an open with O_TMPFILE fails with
// EOPNOTSUPP, the answer of a file system without unnamed files. False when
// the system refuses the filter.
bool refuseUnnamedFiles() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        // The low half of the flags (the system is little-endian). O_TMPFILE
        // carries O_DIRECTORY: only its own bit tells it from a directory.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, __O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The id of a process that has ended.
pid_t endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) _exit(0);
    testsupport::waitForChild(pid);
    return pid;
}

class Save : public ::testing::Test {
public:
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

    // In a child process: a generation-20 save of p that the write beyond 64
    // bytes kills in the middle (the process ends with SIGXFSZ, no core).
    [[noreturn]] void saveUntilKilled(const std::string& p) {
        rlimit limit{0, 0};
        ::setrlimit(RLIMIT_CORE, &limit);
        limit.rlim_cur = limit.rlim_max = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
        saveError(p.c_str(), 20);
        _exit(0);
    }

    // The save's error text, the save run by an unprivileged user in a
    // child process (the caller is the superuser).
    std::string saveErrorUnprivileged(const char* p) {
        int fds[2];
        if (::pipe(fds) != 0) return "no pipe";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
            const std::string error = saveError(p, 20);
            (void)!::write(fds[1], error.data(), error.size());
            _exit(0);
        }
        ::close(fds[1]);
        std::string error;
        char buf[256];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);
        const testsupport::ChildResult child = testsupport::waitForChild(pid);
        if (!child.exited || child.exitCode != 0) return "the unprivileged child failed";
        return error;
    }

    // What stands at p, not following a link.
    static std::string typeAt(const std::string& p) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) return "missing";
        if (S_ISREG(st.st_mode)) return "file";
        if (S_ISDIR(st.st_mode)) return "directory";
        if (S_ISLNK(st.st_mode)) return "link";
        if (S_ISFIFO(st.st_mode)) return "fifo";
        if (S_ISSOCK(st.st_mode)) return "socket";
        if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) return "device";
        return "other";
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
    std::vector<std::string> logged;
    const int sink = ko::Logger::addSink(0, {ko::LogFilter{}},
                                         [&](const char* line, std::uint64_t n) { logged.emplace_back(line, n); });
    // Files may not grow beyond 64 bytes: the write of the new file fails.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = saveError(p.c_str(), 20);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ko::Logger::removeSink(sink);
    EXPECT_EQ(error, "Can't write " + p);
    EXPECT_EQ(read(p), "old bytes");
    EXPECT_EQ(entries(), "m.kov ");
    // The log names the file the caller asked for.
    ASSERT_FALSE(logged.empty());
    for (const std::string& line : logged) EXPECT_NE(line.find("[" + p + "]"), std::string::npos) << line;
}

TEST_F(Save, KilledSaveLeavesNoFileBehind) {
    const std::string p = path("m.kov");
    put(p, "old bytes");
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        saveUntilKilled(p);
    }
    const testsupport::ChildResult child = testsupport::waitForChild(pid);
    ASSERT_FALSE(child.hung);
    EXPECT_FALSE(child.exited) << "the save was not killed";
    EXPECT_EQ(read(p), "old bytes");
    EXPECT_EQ(entries(), "m.kov ");
}

// On a file system without unnamed files a killed save leaves its named
// temporary file; the next save into the directory removes it.
TEST_F(Save, NextSaveRemovesTheTemporaryFileOfAKilledSave) {
    const std::string p = path("m.kov");
    put(p, "old bytes");
    const auto alive = model::ClassRegistry::instance()->getNumAlivedObjects();
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        if (!refuseUnnamedFiles()) _exit(3);
        saveUntilKilled(p);
    }
    const testsupport::ChildResult child = testsupport::waitForChild(pid);
    ASSERT_FALSE(child.hung);
    if (child.exited && child.exitCode == 3) GTEST_SKIP() << "the system refuses seccomp filters";
    EXPECT_FALSE(child.exited) << "the save was not killed";
    EXPECT_EQ(read(p), "old bytes");
    const std::string left = entries();
    EXPECT_NE(left.find(".kovsave-" + std::to_string(pid) + "-"), std::string::npos) << left;

    // The next save, on the same file system without unnamed files.
    const pid_t next = ::fork();
    ASSERT_NE(next, -1);
    if (next == 0) {
        if (!refuseUnnamedFiles()) _exit(3);
        _exit(saveError(p.c_str(), 20).empty() ? 0 : 1);
    }
    const testsupport::ChildResult saved = testsupport::waitForChild(next);
    EXPECT_TRUE(saved.exited && saved.exitCode == 0);
    EXPECT_EQ(entries(), "m.kov ");
    EXPECT_EQ(read(p), bytes20());
    EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), alive);
}

// A save removes only temporary files whose writer is gone: files of the
// exact name form, regular, of the saving user, linked once, whose process
// does not exist and which no process holds locked.
TEST_F(Save, RemovesOnlyAbandonedTemporaryFiles) {
    const bool root = ::geteuid() == 0;
    const std::string ended = std::to_string(endedProcess());
    const std::string self = std::to_string(::getpid());
    // A live process other than this one.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t live = ::fork();
    ASSERT_NE(live, -1);
    if (live == 0) {
        ::close(gate[1]);
        char c;
        (void)!::read(gate[0], &c, 1);
        _exit(0);
    }
    ::close(gate[0]);
    const auto temporary = [](const std::string& pid, const std::string& n) {
        return ".kovsave-" + pid + "-" + n + ".tmp";
    };
    struct Case {
        std::string name;
        void (*make)(Save&, const std::string& p);  // null: a regular file of this user
        bool removed;
    };
    std::vector<Case> cases = {
        {temporary(ended, "0"), nullptr, true},
        {temporary(ended, "4294967295"), nullptr, true},
        {temporary(self, "0"), nullptr, false},
        {temporary(std::to_string(live), "0"), nullptr, false},
        {temporary(ended, "1"), nullptr, false},  // held locked below
        {temporary(ended, "2"),
         [](Save& t, const std::string& p) {
             t.put(t.path("victim"), "victim");
             fs::create_symlink(t.path("victim"), p);
         },
         false},
        {temporary(ended, "3"), [](Save&, const std::string& p) { ::mkdir(p.c_str(), 0755); }, false},
        {temporary(ended, "5"), [](Save&, const std::string& p) { ::mkfifo(p.c_str(), 0644); }, false},
        {temporary(ended, "7"),
         [](Save& t, const std::string& p) {
             t.put(p, "linked twice");
             ::link(p.c_str(), t.path("second-name").c_str());
         },
         false},
        {"victim", nullptr, false},
        {"second-name", nullptr, false},
        {temporary(ended, "0") + "~", nullptr, false},
        {temporary(ended, "0") + ".bak", nullptr, false},
        {"x" + temporary(ended, "0"), nullptr, false},
        {".kovsave-0" + ended + "-0.tmp", nullptr, false},
        {temporary(ended, "00"), nullptr, false},
        {temporary(ended, "4294967296"), nullptr, false},
        {temporary(ended, "-1"), nullptr, false},
        {temporary(ended, "1-2"), nullptr, false},
        {temporary("+" + ended, "0"), nullptr, false},
        {temporary("-" + ended, "0"), nullptr, false},
        {temporary("99999999999", "0"), nullptr, false},
        {temporary("", "0"), nullptr, false},
        {".kovsave-" + ended + ".tmp", nullptr, false},
        {".KOVSAVE-" + ended + "-0.TMP", nullptr, false},
        {"m.kov", nullptr, false},
    };
    if (root) {
        cases.push_back({temporary(ended, "6"),
                         [](Save& t, const std::string& p) {
                             t.put(p, "another user's");
                             (void)!::chown(p.c_str(), 65534, 65534);
                         },
                         false});
    } else {
        std::printf("[   NOTE   ] another user's file: not tried, giving a file away needs the superuser\n");
    }
    for (const Case& c : cases) {
        if (c.make)
            c.make(*this, path(c.name.c_str()));
        else if (!fs::exists(path(c.name.c_str())))
            put(path(c.name.c_str()), "left by " + c.name);
    }
    // A writer that another process-id namespace or host runs: its id means
    // nothing here, but it holds its file locked.
    const int held = ::open(path(temporary(ended, "1").c_str()).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Only the directory saved into is cleaned.
    fs::create_directory(path("sub"));
    put(path(("sub/" + temporary(ended, "0")).c_str()), "elsewhere");

    const auto alive = model::ClassRegistry::instance()->getNumAlivedObjects();
    // Where unnamed files work, no named temporary file is made and none is
    // looked for.
    EXPECT_EQ(saveError(path("m.kov").c_str(), 20), "");
    EXPECT_EQ(typeAt(path(temporary(ended, "0").c_str())), "file");
    // A save that names its temporary file removes the abandoned ones.
    const pid_t saver = ::fork();
    ASSERT_NE(saver, -1);
    if (saver == 0) {
        if (!refuseUnnamedFiles()) _exit(3);
        _exit(saveError(path("m.kov").c_str(), 20).empty() ? 0 : 1);
    }
    const testsupport::ChildResult child = testsupport::waitForChild(saver);
    ::close(held);
    ::close(gate[1]);
    testsupport::waitForChild(live);
    ASSERT_FALSE(child.hung);
    if (child.exited && child.exitCode == 3) GTEST_SKIP() << "the system refuses seccomp filters";
    EXPECT_TRUE(child.exited && child.exitCode == 0);
    EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), alive);

    for (const Case& c : cases) EXPECT_EQ(typeAt(path(c.name.c_str())) == "missing", c.removed) << c.name;
    EXPECT_EQ(read(path("victim")), "victim");
    EXPECT_EQ(read(path(("sub/" + temporary(ended, "0")).c_str())), "elsewhere");
    EXPECT_EQ(read(path("m.kov")), bytes20());
}

// Links in /proc/self/fd name what a descriptor holds; a save through one
// goes to what the link opens.
TEST_F(Save, ThroughTheLinksOfOpenDescriptors) {
    const std::string saved = bytes20();
    const auto alive = model::ClassRegistry::instance()->getNumAlivedObjects();
    const auto fdLink = [](int fd) { return "/proc/self/fd/" + std::to_string(fd); };

    // A pipe, also through a link to the link (as /dev/stdout is).
    for (const bool chained : {false, true}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::string target = fdLink(fds[1]);
        if (chained) {
            fs::create_symlink(target, path("out"));
            target = path("out");
        }
        EXPECT_EQ(saveError(target.c_str(), 20), "") << target;
        ::close(fds[1]);
        std::string received;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);
        EXPECT_EQ(received, saved) << target;
    }
    EXPECT_EQ(entries(), "out ");
    fs::remove(path("out"));

    // A file deleted while held open is written in place: no file is made
    // under the text of its link ("... (deleted)").
    const int deleted = ::open(path("gone.kov").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(deleted, 0);
    ASSERT_EQ(::write(deleted, "old bytes", 9), 9);
    ::unlink(path("gone.kov").c_str());
    EXPECT_EQ(saveError(fdLink(deleted).c_str(), 20), "");
    std::string content(saved.size() + 16, '\0');
    const ssize_t n = ::pread(deleted, content.data(), content.size(), 0);
    ::close(deleted);
    ASSERT_GE(n, 0);
    content.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(content, saved);
    EXPECT_EQ(entries(), "");

    // A file that its name still names is replaced there, as through any link.
    put(path("named.kov"), "old bytes");
    const int named = ::open(path("named.kov").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(named, 0);
    EXPECT_EQ(saveError(fdLink(named).c_str(), 20), "");
    ::close(named);
    EXPECT_EQ(read(path("named.kov")), saved);
    EXPECT_EQ(entries(), "named.kov ");
    EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), alive);
}

// A process whose standard output is a pipe saves to /dev/stdout.
TEST_F(Save, ToStandardOutputOnAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        ::close(fds[0]);
        if (::dup2(fds[1], STDOUT_FILENO) < 0) _exit(2);
        ::close(fds[1]);
        const std::string error = saveError("/dev/stdout", 20);
        std::fprintf(stderr, "%s", error.c_str());
        _exit(error.empty() ? 0 : 1);
    }
    ::close(fds[1]);
    std::string received;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    const testsupport::ChildResult child = testsupport::waitForChild(pid);
    EXPECT_TRUE(child.exited && child.exitCode == 0) << "the child's save failed";
    root()->save(path("m.kov").c_str(), 20);
    EXPECT_EQ(received, read(path("m.kov")));
}

// A save to each kind of target: its outcome, and what stands at the path
// (and at the file a link names) afterwards.
TEST_F(Save, Targets) {
    const std::string saved = bytes20();
    const bool root = ::geteuid() == 0;
    ::chmod(m_dir.c_str(), 0777);  // open to the unprivileged user of the read-only case
    struct Case {
        const char* what;
        const char* name;           // saved to path(name); "" saves to ""
        void (*make)(Save&, const std::string& p);
        bool ok;                    // else "Can't open " + the path given
        const char* expectedType;   // what stands at the path afterwards
        const char* checkedFile;    // whose bytes are checked afterwards (null: none)
        const char* expectedBytes;  // null: the saved file
        bool unprivileged = false;  // saved by an unprivileged user
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"regular file", "regular.kov", [](Save& t, const std::string& p) { t.put(p, "old"); }, true, "file",
         "regular.kov", nullptr},
        {"nothing there yet", "new.kov", nullptr, true, "file", "new.kov", nullptr},
        {"read-only file", "readonly.kov",
         [](Save& t, const std::string& p) {
             t.put(p, "old");
             ::chmod(p.c_str(), 0444);
         },
         false, "file", "readonly.kov", "old", true},
        {"directory", "dir.kov", [](Save&, const std::string& p) { ::mkdir(p.c_str(), 0755); }, false, "directory",
         nullptr, nullptr},
        {"missing directory", "missing/m.kov", nullptr, false, "missing", nullptr, nullptr},
        {"FIFO without a reader", "fifo.kov", [](Save&, const std::string& p) { ::mkfifo(p.c_str(), 0644); }, false,
         "fifo", nullptr, nullptr},
        {"socket", "socket.kov",
         [](Save&, const std::string& p) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
             ::close(s);
         },
         false, "socket", nullptr, nullptr},
        {"character device, written in place", "null.kov",
         [](Save&, const std::string& p) { ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)); }, true, "device",
         nullptr, nullptr, false, true},
        {"link to a file: the file is replaced", "link.kov",
         [](Save& t, const std::string& p) {
             t.put(t.path("linked.kov"), "old");
             fs::create_symlink(t.path("linked.kov"), p);
         },
         true, "link", "linked.kov", nullptr},
        {"relative link to a link to a file", "chain.kov",
         [](Save& t, const std::string& p) {
             fs::create_directory(t.path("sub"));
             t.put(t.path("sub/far.kov"), "old");
             fs::create_symlink("far.kov", t.path("sub/near.kov"));
             fs::create_symlink("sub/near.kov", p);
         },
         true, "link", "sub/far.kov", nullptr},
        {"dangling link: the file it names is made", "dangling.kov",
         [](Save&, const std::string& p) { fs::create_symlink("made.kov", p); }, true, "link", "made.kov", nullptr},
        {"link loop", "loop.kov",
         [](Save& t, const std::string& p) {
             fs::create_symlink("loop2.kov", p);
             fs::create_symlink("loop.kov", t.path("loop2.kov"));
         },
         false, "link", nullptr, nullptr},
        {"link to a directory", "dirlink.kov",
         [](Save& t, const std::string& p) {
             ::mkdir(t.path("target-dir").c_str(), 0755);
             fs::create_symlink("target-dir", p);
         },
         false, "link", nullptr, nullptr},
        {"empty path", "", nullptr, false, "missing", nullptr, nullptr},
    };
    const auto alive = model::ClassRegistry::instance()->getNumAlivedObjects();
    for (const Case& c : cases) {
        if (c.needsRoot && !root) {
            std::printf("[   NOTE   ] %s: not tried, making a device needs the superuser\n", c.what);
            continue;
        }
        const std::string p = *c.name ? path(c.name) : std::string();
        if (c.make) c.make(*this, p);
        const std::string error = c.unprivileged && root ? saveErrorUnprivileged(p.c_str()) : saveError(p.c_str(), 20);
        EXPECT_EQ(error, c.ok ? std::string() : "Can't open " + p) << c.what;
        EXPECT_EQ(typeAt(p), c.expectedType) << c.what;
        if (c.checkedFile) {
            EXPECT_EQ(read(path(c.checkedFile)), c.expectedBytes ? c.expectedBytes : saved) << c.what;
        }
        EXPECT_EQ(entries().find(".kovsave"), std::string::npos) << c.what << ": " << entries();
    }
    EXPECT_EQ(model::ClassRegistry::instance()->getNumAlivedObjects(), alive);
}

TEST_F(Save, FifoWithAReaderIsWrittenInPlace) {
    const std::string p = path("fifo.kov");
    ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
    const int reader = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(saveError(p.c_str(), 20), "");
    std::string received(1 << 16, '\0');
    const ssize_t n = ::read(reader, received.data(), received.size());
    ::close(reader);
    ASSERT_GT(n, 0);
    received.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(received, bytes20());
    EXPECT_EQ(typeAt(p), "fifo");
}

TEST_F(Save, ReadOnlyDirectory) {
    const std::string p = path("m.kov");
    put(p, "old bytes");
    ::chmod(p.c_str(), 0666);
    ::chmod(m_dir.c_str(), 0555);
    // Permissions do not bind the superuser: an unprivileged user saves then.
    EXPECT_EQ(::geteuid() == 0 ? saveErrorUnprivileged(p.c_str()) : saveError(p.c_str(), 20), "Can't open " + p);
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

TEST_F(Save, SuperuserKeepsTheOwnerOfAReplacedFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can save a file that another user owns";
    const std::string p = path("owned.kov");
    put(p, "old");
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
    EXPECT_EQ(saveError(p.c_str(), 20), "");
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read(p), bytes20());
}

}  // namespace
