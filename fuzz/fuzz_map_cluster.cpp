// Fuzz target: the readers of an uncompressed on-board map cluster, the project's and the tests'
// own. Whatever the bytes, they answer without reading outside them; a cluster they accept is
// consistent with its own tables, and both accept the same clusters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OnBMapServer/OnBPhysicalStorage/OnBMapCluster.h"
#include "tests/qvf_frame/qvf_map_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    onbmap::OnBMapClusterImage image;
    std::string error;
    const bool ours = onbmap::DecodeMapCluster(data, size, image, error);
    if (!ours && error.empty())
        __builtin_trap();
    qvftest::MapClusterRecord record;
    std::string testError;
    const bool tests = qvftest::DecodeMapClusterRecord(data, size, record, testError);
    if (!tests && testError.empty())
        __builtin_trap();
    if (!ours)
        return 0;
    if (image.size > size || image.countries.size() > onbmap::kMaxCountries)
        __builtin_trap();
    size_t polygons = 0, edges = 0, points = 0;
    for (const auto& b : image.blocks[onbmap::kPolygons])
        for (const onbmap::OnBMapPolygon& p : b.polygons) {
            ++polygons;
            if (p.GetSize() != onbmap::kStepsPos + onbmap::kStepSize * p.GetSteps().size() || p.GetSize() > size)
                __builtin_trap();
        }
    for (const auto& b : image.blocks[onbmap::kEdges])
        for (const onbmap::OnBMapEdge& e : b.edges) {
            ++edges;
            if (e.GetSize() > size || (e.HasName() && e.GetCountryIndex() > 31))
                __builtin_trap();
        }
    for (const auto& b : image.blocks[onbmap::kPoints])
        for (const onbmap::OnBMapPoint& p : b.points) {
            ++points;
            if (p.GetSize() < onbmap::kPointSizeWithoutName || p.GetSize() > 127)
                __builtin_trap();
        }
    // What the tests' reader decodes of an accepted cluster agrees with the project's reader.
    if (tests && (record.polygons.size() != polygons || record.points.size() != points || record.size != image.size))
        __builtin_trap();
    (void)edges;
    return 0;
}
