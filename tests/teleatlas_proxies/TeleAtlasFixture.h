#pragma once
// A GDF database of the TeleAtlas flavour for one test: describe it in `b` / `ta`, then Open().
// Assertion reports and log lines are counted from the start of the test.
#include "tests/common/GdfFixture.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"

class TeleAtlasFixture : public GdfFixture {
protected:
    TeleAtlasFixture() : GdfFixture(GDFBuilder::TeleAtlas, "qvf_ta_"), ta(b) {}

    TeleAtlasLayer ta;
};
