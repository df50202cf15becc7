#pragma once
// A GDF database of the TeleAtlas flavour for one test: describe it in `b` / `ta`, then Open().
// Assertion reports and log lines are counted from the start of the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/VyContainer/VyArray.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"

class TeleAtlasFixture : public ::testing::Test {
protected:
    TeleAtlasFixture() : b(GDFBuilder::TeleAtlas), ta(b) {}
    void SetUp() override
    {
        SetAssertionAbort(false);
        path =
            ::testing::TempDir() + "qvf_ta_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dbs";
        std::remove(path.c_str());
    }
    void TearDown() override
    {
        if (opened)
            ProDatabase::GDF().close();
        std::remove(path.c_str());
    }
    void Open()
    {
        b.WriteFile(path);
        ASSERT_TRUE(ProDatabase::GDF().open(path, dbReadOnly));
        ProDatabase::GDF().BindRecordClasses();
        opened = true;
    }
    // The proxy protocol: forget the previous record, then stand on ref.
    template <class Proxy, class Ref> static void Go(Proxy& p, const Ref& ref)
    {
        p.ResetCache();
        ASSERT_NE(p.m_cursor.at(ref), nullptr);
    }
    // Reports of one source and line since the test began.
    int Reports(const std::string& source, int line) const { return log.Count(Asserts::Text(source, line)); }
    int AllReports() const { return int(asserts.Count()); }

    static std::vector<std::string> Texts(VyArrayExtL<GDFName>& names)
    {
        std::vector<std::string> out;
        for (GDFName& n : names)
            out.emplace_back(n.GetText());
        return out;
    }

    GDFBuilder b;
    TeleAtlasLayer ta;
    std::string path;
    bool opened = false;
    AllLog log;
    Asserts asserts;
};
