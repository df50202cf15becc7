// Removal of what runs whose process is gone left behind: only entries of the right name, kind,
// owner and a dead process go; a link is never followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Platform/RunCleanup.h"

namespace fs = std::filesystem;

namespace {

// A process id that is certainly gone: a child that has exited and been reaped.
pid_t DeadPid()
{
    // The process forks itself to get an id that was certainly in use a moment ago and belongs to
    // this user, which a made-up number could not promise.
    const pid_t pid = ::fork();
    // _exit ends the child at once, without exit handlers or a flush of stdio buffers copied from
    // the parent, so no test output appears twice.
    if (pid == 0)
        ::_exit(0);
    // An exited child stays in the process table as a zombie, and its id still counts as existing,
    // until it is waited for. Only after this call is the id that of a dead process.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// Each object owns one new folder and deletes it with its content at the end. An empty path means
// the folder could not be made, which the table test checks before using it.
class Scratch {
public:
    Scratch()
    {
        // mkdtemp overwrites the six X in place, so it needs a writable buffer, and the same
        // string then holds the real name.
        std::string pattern = (fs::temp_directory_path() / "run-cleanup-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~Scratch()
    {
        // The overload with an error code reports failure without throwing, as an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    void File(const std::string& name) const { std::ofstream(m_path + "/" + name) << "x"; }
    // The file inside makes the folder non-empty, so removing it has to take the content along; a
    // plain rmdir would fail.
    void Folder(const std::string& name) const
    {
        fs::create_directories(m_path + "/" + name);
        std::ofstream(m_path + "/" + name + "/db.dbs") << "x";
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_path))
            names.push_back(e.path().filename().string());
        // A directory iterator gives names in no fixed order, so they are sorted to make the
        // comparison repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

TEST(RunCleanup, DeadRunDebrisTable)
{
    const std::string dead = std::to_string(DeadPid());
    const std::string own = std::to_string(::getpid());
    struct Case {
        const char* name;
        RunCleanup::DebrisKind kind;
        std::vector<std::string> files, folders;
        std::string prefix, suffix;
        int removed;
        std::vector<std::string> left;
    };
    using K = RunCleanup::DebrisKind;
    // Names that go consist of prefix, dead id, a dash, six characters and suffix. Id 1 stands for
    // a live process that is not this one. "-abc" fails by its length, "QVFCreator-other" has no
    // id, and "Other-" has the wrong prefix.
    const std::vector<Case> cases = {
        {"folder of a dead run goes with its content",
         K::kFolder,
         {},
         {"QVFCreator-" + dead + "-abcdef"},
         "QVFCreator-",
         "",
         1,
         {}},
        {"folders of this process and of a live one stay",
         K::kFolder,
         {},
         {"QVFCreator-" + own + "-abcdef", "QVFCreator-1-abcdef"},
         "QVFCreator-",
         "",
         0,
         {"QVFCreator-" + own + "-abcdef", "QVFCreator-1-abcdef"}},
        {"names of another form stay",
         K::kFolder,
         {},
         {"QVFCreator-other", "QVFCreator-" + dead + "-abc", "Other-" + dead + "-abcdef"},
         "QVFCreator-",
         "",
         0,
         {"Other-" + dead + "-abcdef", "QVFCreator-" + dead + "-abc", "QVFCreator-other"}},
        {"a file of a folder's name stays",
         K::kFolder,
         {"QVFCreator-" + dead + "-abcdef"},
         {},
         "QVFCreator-",
         "",
         0,
         {"QVFCreator-" + dead + "-abcdef"}},
        {"temporary map of a dead run goes, the target stays",
         K::kFile,
         {"out.qvf", "out.qvf." + dead + "-Xy12Zq.tmp"},
         {},
         "out.qvf.",
         ".tmp",
         1,
         {"out.qvf"}},
        {"temporary map of another target stays",
         K::kFile,
         {"other.qvf." + dead + "-Xy12Zq.tmp"},
         {},
         "out.qvf.",
         ".tmp",
         0,
         {"other.qvf." + dead + "-Xy12Zq.tmp"}},
        {"a folder of a file's name stays",
         K::kFile,
         {},
         {"out.qvf." + dead + "-Xy12Zq.tmp"},
         "out.qvf.",
         ".tmp",
         0,
         {"out.qvf." + dead + "-Xy12Zq.tmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        ASSERT_FALSE(s.Path().empty());
        for (const std::string& f : c.files)
            s.File(f);
        for (const std::string& d : c.folders)
            s.Folder(d);
        // The result counts matching entries, not files: a folder removed together with its db.dbs
        // is 1.
        EXPECT_EQ(RunCleanup::RemoveDeadRunDebris(s.Path(), c.prefix, c.suffix, c.kind), c.removed);
        std::vector<std::string> left = c.left;
        std::sort(left.begin(), left.end());
        EXPECT_EQ(s.Entries(), left);
    }
}

TEST(RunCleanup, ALinkOfADeadRunsNameIsNeitherFollowedNorRemoved)
{
    // Both links carry names that the table above shows being removed, and each points at an
    // existing entry of the kind asked for. A check that looked through the link would therefore
    // accept it.
    const std::string dead = std::to_string(DeadPid());
    Scratch s;
    Scratch elsewhere;
    elsewhere.Folder("kept");
    elsewhere.File("kept.tmp");
    const std::string folderLink = s.Path() + "/QVFCreator-" + dead + "-abcdef";
    const std::string fileLink = s.Path() + "/out.qvf." + dead + "-abcdef.tmp";
    fs::create_directory_symlink(elsewhere.Path() + "/kept", folderLink);
    fs::create_symlink(elsewhere.Path() + "/kept.tmp", fileLink);
    EXPECT_EQ(RunCleanup::RemoveDeadRunDebris(s.Path(), "QVFCreator-", "", RunCleanup::DebrisKind::kFolder), 0);
    EXPECT_EQ(RunCleanup::RemoveDeadRunDebris(s.Path(), "out.qvf.", ".tmp", RunCleanup::DebrisKind::kFile), 0);
    // The iterator lists the links themselves, so 2 means both are still there; the checks below
    // cover their targets.
    EXPECT_EQ(s.Entries().size(), 2u);
    EXPECT_TRUE(fs::exists(elsewhere.Path() + "/kept/db.dbs"));
    EXPECT_TRUE(fs::exists(elsewhere.Path() + "/kept.tmp"));
}

TEST(RunCleanup, AMissingFolderRemovesNothing)
{
    // A folder that cannot be listed gives the count 0 rather than an exception, which would fail
    // the test.
    EXPECT_EQ(RunCleanup::RemoveDeadRunDebris("/nonexistent-folder-of-run-cleanup", "QVFCreator-", "",
                                              RunCleanup::DebrisKind::kFolder),
              0);
}

} // namespace
