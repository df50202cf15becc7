/*
 * Builds the test town as a GDF database in a scratch folder and runs the console program on it as
 * a separate step, so that one prepared folder can serve several runs. The constructor does all
 * the preparation, and Compile and CompileWith only put together arguments and environment. Each
 * such run writes the same town.qvf, so a caller must read a map before starting the next run. The
 * free functions do the same for a database that the caller supplies, and compare two runs byte by
 * byte.
 */
#include "tests/gdf_compile/town_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/qvf_frame/qvf_file_reader.h"

// The town is built into *m_builder, so m_builder must be declared before m_town in the class.
// Additions have to come before WriteFile, or they would be missing from town.db.
TownRun::TownRun(bool withStore, const std::function<void(GDFBuilder&)>& more)
    : m_builder(std::make_unique<GDFBuilder>(GDFBuilder::TeleAtlas)),
      m_town(std::make_unique<TeleAtlasTown>(*m_builder))
{
    if (more)
        more(*m_builder);
    m_builder->WriteFile(m_scratch.File("town.db"));
    if (withStore)
        m_scratch.Write("work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg", "1\n0:sqlite:border.db\n");
    m_scratch.Write("settings.ini", "");
    std::filesystem::create_directories(m_scratch.File("tmp"));
}

// The lambda may use m_town because the other constructor calls it in its body, when the members
// are already set. Capturing more by reference is enough, since the lambda runs only during
// construction.
TownRun::TownRun(bool withStore, const std::function<void(GDFBuilder&, const TeleAtlasTown&)>& more)
    : TownRun(withStore, [this, &more](GDFBuilder& builder) { more(builder, *m_town); })
{
}

// Defined here, where GDFBuilder is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TownRun::~TownRun() = default;

ProgramRun TownRun::Compile(const std::vector<std::pair<std::string, std::string>>& environment) const
{
    return CompileWith({}, environment);
}

ProgramRun TownRun::CompileWith(const std::vector<std::string>& more,
                                const std::vector<std::pair<std::string, std::string>>& environment) const
{
    ProgramOptions options;
    options.environment = {{"QVF_SETTINGS_FILE", m_scratch.File("settings.ini")}};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    std::vector<std::string> args = {"-g", "town.db", "-o", "town.qvf"};
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(args, m_scratch.File("tmp"), m_scratch.Path(), options);
}

void PrepareGdfFolder(const ScratchFolder& scratch, bool navteq)
{
    scratch.Write(navteq ? "work/Celdrith/BorderDB/BorderDB_Navteq2.cfg"
                         : "work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg",
                  "1\n0:sqlite:border.db\n");
    scratch.Write("settings.ini", "");
    std::filesystem::create_directories(scratch.File("tmp"));
}

ProgramRun CompileGdf(const ScratchFolder& scratch, const std::string& database, const std::string& map)
{
    ProgramOptions options;
    options.environment = {{"QVF_SETTINGS_FILE", scratch.File("settings.ini")}};
    return RunProgram({"-g", database, "-o", map}, scratch.File("tmp"), scratch.Path(), options);
}

std::string JoinedLines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

// An empty result means equal files only if the test has recorded no failure, since a failed run
// or differing sizes also return an empty list.
std::vector<size_t> RerunDifferences(const std::function<ProgramRun()>& compile, const std::string& mapFile)
{
    std::vector<size_t> differ;
    const ProgramRun first = compile();
    EXPECT_EQ(first.status, 0) << JoinedLines(first.lines);
    // Loaded before the second run, which writes to the same file name.
    qvftest::QVFFileReader a;
    EXPECT_TRUE(a.Load(mapFile));
    // The creation time counts seconds: the rerun starts in a later one.
    sleep(1);
    const ProgramRun second = compile();
    EXPECT_EQ(second.status, 0) << JoinedLines(second.lines);
    qvftest::QVFFileReader b;
    EXPECT_TRUE(b.Load(mapFile));
    EXPECT_EQ(a.Bytes().size(), b.Bytes().size());
    if (first.status != 0 || second.status != 0 || a.Bytes().size() != b.Bytes().size())
        return differ;
    for (size_t i = 0; i < a.Bytes().size(); ++i)
        if (a.Bytes()[i] != b.Bytes()[i])
            differ.push_back(i);
    return differ;
}
