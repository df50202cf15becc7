// A run's temporary cluster database kept under a name of the user's choice: moved whole out of
// the run's folder, into missing folders, over a file or a link at the name (never through it),
// also onto another file system; refused without a database or onto a folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Platform/TempClusterDb.h"

namespace fs = std::filesystem;

namespace {

std::string Content(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A scratch folder that serves as TEMP of the run and holds the targets.
class KeepScratch {
public:
    explicit KeepScratch(const std::string& base = fs::temp_directory_path().string())
    {
        std::string pattern = base + "/keep-cluster-db-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~KeepScratch()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct TempFolder {
    explicit TempFolder(const std::string& temp) : old(std::getenv("TEMP") ? std::getenv("TEMP") : "")
    {
        ::setenv("TEMP", temp.c_str(), 1);
    }
    ~TempFolder()
    {
        if (old.empty())
            ::unsetenv("TEMP");
        else
            ::setenv("TEMP", old.c_str(), 1);
    }
    std::string old;
};

struct KeepCase {
    const char* name;
    const char* target;   // below the scratch folder
    const char* existing; // what stands at the target first: "", "file", "link", "folder"
    bool kept;
    const char* error;
};

TEST(TempClusterDb, KeepAsTable)
{
    const std::vector<KeepCase> cases = {
        {"a new file", "kept.dbs", "", true, ""},
        {"missing folders are made", "a/b/kept.dbs", "", true, ""},
        {"a file at the name is replaced", "kept.dbs", "file", true, ""},
        {"a link at the name is replaced, not written through", "kept.dbs", "link", true, ""},
        {"a folder at the name", "kept.dbs", "folder", false, "it is a folder"},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeepScratch scratch;
        ASSERT_FALSE(scratch.Path().empty());
        TempFolder temp(scratch.Path());
        const std::string target = scratch.File(c.target);
        const std::string existing = c.existing;
        if (existing == "file")
            std::ofstream(target) << "old";
        if (existing == "link") {
            std::ofstream(scratch.File("elsewhere")) << "not to be touched";
            fs::create_symlink(scratch.File("elsewhere"), target);
        }
        if (existing == "folder")
            fs::create_directories(target);
        TempClusterDb db("keep-test-");
        ASSERT_FALSE(db.DatabasePath().empty());
        std::ofstream(db.DatabasePath(), std::ios::binary) << "the database";
        std::string error;
        EXPECT_EQ(db.KeepAs(target, error), c.kept);
        EXPECT_EQ(error, c.error);
        if (c.kept) {
            EXPECT_FALSE(fs::is_symlink(target));
            EXPECT_EQ(Content(target), "the database");
            EXPECT_FALSE(fs::exists(db.DatabasePath()));
        }
        if (existing == "link") {
            EXPECT_EQ(Content(scratch.File("elsewhere")), "not to be touched");
        }
        // The run's folder still goes at the end, the kept file stays.
        const std::string folder = db.Folder();
        db.Remove();
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(fs::exists(target), c.kept || existing == "folder");
    }
}

TEST(TempClusterDb, KeepAsWithoutDatabase)
{
    KeepScratch scratch;
    TempFolder temp(scratch.Path());
    TempClusterDb db("keep-test-");
    std::string error;
    EXPECT_FALSE(db.KeepAs(scratch.File("kept.dbs"), error));
    EXPECT_EQ(error, "the run made no cluster database");
    EXPECT_FALSE(fs::exists(scratch.File("kept.dbs")));
}

TEST(TempClusterDb, KeepAsOntoAnotherFileSystem)
{
    // The run's folder in the scratch folder of the build, the target in shared memory.
    KeepScratch scratch;
    KeepScratch shm("/dev/shm");
    struct stat a {}, b {};
    if (shm.Path().empty() || ::stat(scratch.Path().c_str(), &a) != 0 || ::stat(shm.Path().c_str(), &b) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    TempFolder temp(scratch.Path());
    TempClusterDb db("keep-test-");
    std::ofstream(db.DatabasePath(), std::ios::binary) << "the database";
    std::string error;
    ASSERT_TRUE(db.KeepAs(shm.File("kept.dbs"), error)) << error;
    EXPECT_EQ(Content(shm.File("kept.dbs")), "the database");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(shm.Path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kept.dbs"}); // no part file left beside it
}

} // namespace
