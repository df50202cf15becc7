// A fresh permanent-ID store per test, on each back end.
#pragma once

#include "Configuration/IDProvider.h"
#include "DatabaseInterface/PermStorImpl/BorderImpl/PSTBorderAgent.h"
#include "DatabaseInterface/PermStorImpl/CountryImpl/PSTCountryAgent.h"
#include "DatabaseInterface/PermStorImpl/PSTControlImpl.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Small, known cluster ranges: zone 7 starts at 500, zone 12 has a single cluster 900.
class TestRanges : public PSTIDProvider {
public:
    uint32_t GetBaseOffset(uint32_t zone) override { return Find(zone).first; }
    uint32_t GetRangeSize(uint32_t zone) override { return Find(zone).second; }

private:
    static std::pair<uint32_t, uint32_t> Find(uint32_t zone)
    {
        static const std::map<uint32_t, std::pair<uint32_t, uint32_t>> ranges = {
            {7, {500, 3}}, {12, {900, 1}}, {3, {0, 100}}, {4, {100, 100}}, {5, {200, 100}}};
        auto it = ranges.find(zone);
        return it == ranges.end() ? std::pair<uint32_t, uint32_t>(1000, 100) : it->second;
    }
};

// Writes a store configuration file.
void WriteTextFile(const std::string& path, const std::string& text);

class PermStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool IsPg() const { return GetParam() == "postgresql"; }
    std::unique_ptr<PSTControlImpl> OpenControl();

    std::string m_dir;        // temporary folder of the test
    std::string m_configPath; // store configuration file
    TestRanges m_ranges;
};

std::string BackEndName(const ::testing::TestParamInfo<std::string>& info);

// Numbers of a transfer object, for comparisons.
struct PointNumbers {
    uint32_t z1, c1, n1, z2, c2, n2, ze, ce, ne;
    bool operator==(const PointNumbers&) const = default;
};
PointNumbers NumbersOf(const PSTBorderPoint* p);

// Names list from literals.
VyArray<const char*> Names(std::initializer_list<const char*> texts);
