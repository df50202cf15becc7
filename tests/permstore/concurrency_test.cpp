// Several processes at once against one store: every identifier is handed out once, every text
// and crossing is stored once.
#include "permstore_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

namespace {

constexpr int kProcesses = 4;
constexpr int kSharedTexts = 30;
constexpr int kOwnTexts = 8;
constexpr int kSharedPoints = 15;
constexpr int kOwnPoints = 6;

// One child: asks for the shared texts and crossings in its own order, plus its own ones, and
// writes what it was given to its result file. Exit code 0 when every call succeeded.
int RunChild(const std::string& configPath, int child, const std::string& resultPath)
{
    TestRanges ranges;
    PSTInitData init;
    init.SetConfigFile(MrString(configPath.c_str()));
    init.m_idProvider = &ranges;
    std::unique_ptr<PSTControl> control(PSTControl::Create(init));
    if (!control->Open())
        return 2;
    std::ofstream out(resultPath);
    std::vector<std::string> texts;
    for (int i = 0; i < kSharedTexts; ++i)
        texts.push_back("shared;" + std::to_string(i));
    for (int i = 0; i < kOwnTexts; ++i)
        texts.push_back("own" + std::to_string(child) + ";" + std::to_string(i));
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int i = 0; i < kSharedPoints; ++i)
        points.push_back({i * 10, 1000});
    for (int i = 0; i < kOwnPoints; ++i)
        points.push_back({i * 10, 5000 + child * 10});
    std::mt19937 rng(static_cast<unsigned>(child) * 7919u + 1u);
    std::shuffle(texts.begin(), texts.end(), rng);
    std::shuffle(points.begin(), points.end(), rng);
    size_t t = 0;
    size_t p = 0;
    while (t < texts.size() || p < points.size()) {
        if (t < texts.size()) {
            uint32_t id = control->GetCountryAgent()->GetAdministrativeClusterId(276, texts[t].c_str());
            uint32_t sid = control->GetCountryAgent()->GetStreetNameId(276, texts[t].c_str());
            if (id == PSTCountryAgent::kNoId || sid == PSTCountryAgent::kNoId)
                return 3;
            out << "T " << texts[t] << " " << id << " " << sid << "\n";
            ++t;
        }
        if (p < points.size()) {
            std::unique_ptr<PSTBorderPoint> bp(control->GetBorderAgent()->AddBorderPoint(
                points[p].first, 1, points[p].second, 1, 0, 7, 3, Names({"n"}), Names({"m"}), "src"));
            if (!bp)
                return 4;
            PointNumbers n = NumbersOf(bp.get());
            out << "P " << points[p].first << "," << points[p].second << " " << n.z1 << " " << n.c1 << " " << n.n1
                << " " << n.z2 << " " << n.c2 << " " << n.n2 << " " << n.ze << " " << n.ce << " " << n.ne << "\n";
            ++p;
        }
    }
    out.close();
    control->Close();
    control->ReleaseAgents();
    return out ? 0 : 5;
}

} // namespace

TEST_P(PermStoreTest, SeveralProcessesHandOutEveryIdentifierOnce)
{
    // The store exists before the children start, as on a production site; the children race
    // for every country, text, zone and crossing.
    {
        auto control = OpenControl();
    }

    std::vector<pid_t> children;
    for (int c = 0; c < kProcesses; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            _exit(RunChild(m_configPath, c, m_dir + "/result" + std::to_string(c)));
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "child failed";
    }

    std::map<std::string, std::pair<uint32_t, uint32_t>> textIds;
    std::map<std::string, PointNumbers> pointNumbers;
    for (int c = 0; c < kProcesses; ++c) {
        std::ifstream in(m_dir + "/result" + std::to_string(c));
        std::string kind;
        int lines = 0;
        while (in >> kind) {
            ++lines;
            std::string key;
            in >> key;
            if (kind == "T") {
                uint32_t id = 0, sid = 0;
                in >> id >> sid;
                auto [it, fresh] = textIds.insert({key, {id, sid}});
                EXPECT_TRUE(fresh || it->second == std::make_pair(id, sid)) << key << " got two identifiers";
            } else {
                PointNumbers n{};
                in >> n.z1 >> n.c1 >> n.n1 >> n.z2 >> n.c2 >> n.n2 >> n.ze >> n.ce >> n.ne;
                auto [it, fresh] = pointNumbers.insert({key, n});
                EXPECT_TRUE(fresh || it->second == n) << key << " got two numberings";
            }
        }
        EXPECT_EQ(lines, kSharedTexts + kOwnTexts + kSharedPoints + kOwnPoints);
    }
    // Every text once, its identifiers without gaps or repeats.
    const size_t textCount = kSharedTexts + kProcesses * kOwnTexts;
    ASSERT_EQ(textIds.size(), textCount);
    std::set<uint32_t> clusterIds, streetIds;
    for (const auto& [text, ids] : textIds) {
        clusterIds.insert(ids.first);
        streetIds.insert(ids.second);
    }
    ASSERT_EQ(clusterIds.size(), textCount);
    ASSERT_EQ(streetIds.size(), textCount);
    EXPECT_EQ(*clusterIds.begin(), 1000u);
    EXPECT_EQ(*clusterIds.rbegin(), 1000u + textCount - 1);
    EXPECT_EQ(*streetIds.begin(), 0u);
    EXPECT_EQ(*streetIds.rbegin(), textCount - 1);

    // Every crossing once; no node or edge number twice.
    const size_t pointCount = kSharedPoints + kProcesses * kOwnPoints;
    ASSERT_EQ(pointNumbers.size(), pointCount);
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> nodes, edges;
    for (const auto& [where, n] : pointNumbers) {
        EXPECT_TRUE(nodes.insert({n.z1, n.c1, n.n1}).second) << where;
        EXPECT_TRUE(nodes.insert({n.z2, n.c2, n.n2}).second) << where;
        EXPECT_TRUE(edges.insert({n.ze, n.ce, n.ne}).second) << where;
        EXPECT_EQ(n.z1, 7u);
        EXPECT_EQ(n.z2, 3u);
        EXPECT_LT(n.n1, pointCount);
        EXPECT_LT(n.n2, pointCount);
    }

    // The store agrees with what the processes were told.
    auto control = OpenControl();
    VyArray<uint32_t> zones;
    zones.Add(7);
    zones.Add(3);
    VyArray<PSTBorderPoint*> read;
    control->GetBorderAgent()->GetBorderPoints(zones, read);
    EXPECT_EQ(static_cast<size_t>(read.GetSize()), pointCount);
    for (int i = 0; i < read.GetSize(); ++i) {
        std::string where =
            std::to_string(read[i]->m_positions[0].m_x) + "," + std::to_string(read[i]->m_positions[0].m_y);
        auto it = pointNumbers.find(where);
        EXPECT_TRUE(it != pointNumbers.end() && it->second == NumbersOf(read[i])) << where;
        delete read[i];
    }
    EXPECT_EQ(control->GetCountryAgent()->GetAdministrativeClusterId(276, "shared;0"), textIds["shared;0"].first);
}
