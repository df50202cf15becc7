#include "tests/gdf_compile/town_run.h"

#include <filesystem>

#include "tests/gdf_builder/GDFBuilder.h"

TownRun::TownRun(bool withStore)
    : m_builder(std::make_unique<GDFBuilder>(GDFBuilder::TeleAtlas)),
      m_town(std::make_unique<TeleAtlasTown>(*m_builder))
{
    m_builder->WriteFile(m_scratch.File("town.db"));
    if (withStore)
        m_scratch.Write("work/Celdrith/BorderDB/BorderDB_TeleAtlas.cfg", "1\n0:sqlite:border.db\n");
    m_scratch.Write("settings.ini", "");
    std::filesystem::create_directories(m_scratch.File("tmp"));
}

TownRun::~TownRun() = default;

ProgramRun TownRun::Compile(const std::vector<std::pair<std::string, std::string>>& environment) const
{
    ProgramOptions options;
    options.environment = {{"QVF_SETTINGS_FILE", m_scratch.File("settings.ini")}};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    return RunProgram({"-g", "town.db", "-o", "town.qvf"}, m_scratch.File("tmp"), m_scratch.Path(), options);
}

std::string JoinedLines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}
