#include "permstore_fixture.h"

#include "pg_test_server.h"
#include "tests/common/RequireServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

void WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void PermStoreTest::SetUp()
{
    char templ[] = "/tmp/pst-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    m_dir = templ;
    m_configPath = m_dir + "/BorderDB_Test.cfg";
    if (IsPg()) {
        std::string why;
        PgTestServer* server = PgTestServer::Get(&why);
        QVF_REQUIRE(server != nullptr, "a PostgreSQL test server: " << why);
        WriteTextFile(m_configPath, server->ConfigForSocket(server->CreateDatabase()));
    } else {
        // Relative to the configuration file's folder.
        WriteTextFile(m_configPath, "1\n0:sqlite:borderdb.sqlite\n");
    }
}

void PermStoreTest::TearDown()
{
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

std::unique_ptr<PSTControlImpl> PermStoreTest::OpenControl()
{
    PSTInitData init;
    init.SetConfigFile(MrString(m_configPath.c_str()));
    init.m_idProvider = &m_ranges;
    std::unique_ptr<PSTControlImpl> control(static_cast<PSTControlImpl*>(PSTControl::Create(init)));
    EXPECT_TRUE(control->Open()) << control->GetOpenError();
    EXPECT_EQ(control->GetBackEndName(), GetParam());
    return control;
}

std::string BackEndName(const ::testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

PointNumbers NumbersOf(const PSTBorderPoint* p)
{
    return {p->m_node1.m_exportZone, p->m_node1.m_clusterNumber, p->m_node1.m_nodeNumber,
            p->m_node2.m_exportZone, p->m_node2.m_clusterNumber, p->m_node2.m_nodeNumber,
            p->m_edge.m_exportZone,  p->m_edge.m_clusterNumber,  p->m_edge.m_edgeNumber};
}

VyArray<const char*> Names(std::initializer_list<const char*> texts)
{
    VyArray<const char*> a;
    for (const char* t : texts)
        a.Add(t);
    return a;
}
