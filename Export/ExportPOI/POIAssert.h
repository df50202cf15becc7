// Assertion and log helpers of the POI block (export and import side).
//
// POI_ASSERT reports a broken invariant through the project's assertion handler with the source
// file and line and returns; processing goes on with the next statement.
#pragma once

#include <cstdint>

#if __has_include("Tailor/AssertionHandler.h")
#include "Tailor/AssertionHandler.h"
#define POI_ASSERT(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            AssertionFailed(__FILE__, __LINE__);                                                                       \
    } while (0)
#else
#include <cstdio>
#define POI_ASSERT(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            std::fprintf(stderr, "Assertion failed in '%s' line %d\n", __FILE__, __LINE__);                            \
    } while (0)
#endif

// Message ids used by the POI block.
namespace poilog {
constexpr uint32_t kMain = 0x10000001u;   // main steps and totals
constexpr uint32_t kDetail = 0x10000002u; // sub-steps, progress and statistics
constexpr uint32_t kError = 0x10000080u;  // errors and data warnings
constexpr uint32_t kFiles = 0x10000400u;  // POI and file progress
constexpr uint32_t kUser = 0x10001000u;   // user-visible progress of the POI import
} // namespace poilog
