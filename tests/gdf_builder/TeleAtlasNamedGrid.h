#pragma once
// A named TeleAtlas grid town for the geocoding benchmarks: side x side junctions 200 units apart,
// every row and every column a street of its own name ("Reihe i", "Spalte j"), order-8 areas of
// block x block junctions in one German state with a postal code each. With teleAtlasNumbers every
// road element carries house numbers in its "HS" attributes (left number..number + 8, right
// number + 1..number + 9, number running 1, 11, 21, ...); otherwise each road element and its
// number are handed to numbers. Include "tests/gdf_builder/TeleAtlasNamedGrid.h", link
// `qvf_gdf_builder`.
#include <cstdint>
#include <functional>

#include "tests/gdf_builder/GDFBuilder.h"

void WriteTeleAtlasNamedGrid(GDFBuilder& b, int side, int block, bool teleAtlasNumbers,
                             const std::function<void(const dbReference<DbLineFeature>&, int32_t)>& numbers = {});
