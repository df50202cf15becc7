/*
 * Turns a text payload of points into a binary file in which each group of points follows a record
 * with its bounding box and byte length, so a reader can skip whole groups. WriteFile parses the
 * lines, splits the area into a tree, computes the block lengths and writes the tree depth first.
 * The lengths are stored in the nodes, so getByteSize has to run after the tree is complete and
 * before it is written.
 */
#include "synctool/Ov2Writer.h"

#include "synctool/Common/DecimalText.h"
#include "synctool/FileUtils.h"
#include "synctool/SyncUi.h"
#include "synctool/TextFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace SyncTool {

namespace {

// Lowest byte first whatever the host's byte order: 40 becomes 28 00 00 00 in hexadecimal.
void PutU32(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>((v >> 16) & 0xFF);
    out += static_cast<char>((v >> 24) & 0xFF);
}

void PutI32(std::string& out, int32_t v)
{
    PutU32(out, static_cast<uint32_t>(v));
}

// Coordinates a point may have: finite and on the globe.
bool OnTheGlobe(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= 180.0 && std::fabs(y) <= 90.0;
}

} // namespace

CSortTree::CSortTree(double east, double north, double west, double south)
    : maxX(east), maxY(north), minX(west), minY(south)
{
}

// A node holds either points or branches; the first successful call fixes which, and a later call
// of the other kind is refused with a message.
bool CSortTree::setLeafs(const std::vector<Ov2Point>& leafs)
{
    if (mode == Branches) {
        ShowMessageBox("CSortTree::setLeafs() Error: wrong mode for leafs,");
        return false;
    }
    mode = Points;
    points = leafs;
    return true;
}

// The result points at the element inside branches. buildSortTree finishes filling one branch
// before it adds the next, so it never uses the pointer after branches has grown.
CSortTree* CSortTree::addBranch(const CSortTree& node)
{
    if (mode == Points) {
        ShowMessageBox("CSortTree::addBranch() Error: wrong mode for branches,");
        return nullptr;
    }
    mode = Branches;
    branches.push_back(node);
    return &branches.back();
}

int CSortTree::getByteSize()
{
    // The node's own skipper record: a type byte, a four-byte length and four four-byte
    // coordinates. Two points with names of 3 and 6 bytes add 17 and 20, giving 58.
    int size = 21;
    if (mode == Points) {
        for (const Ov2Point& p : points)
            size += p.size;
    } else if (mode == Branches) {
        for (CSortTree& b : branches)
            size += b.getByteSize();
    } else {
        char detail[200];
        std::snprintf(detail, sizeof detail, "%i %i %f %f %f %f %i", static_cast<int>(branches.size()),
                      static_cast<int>(points.size()), maxX, maxY, minX, minY, mode);
        ShowMessageBox(std::string("CSortTree::getByteSize() Error: undefined mode ") + detail);
    }
    // writeTreeToOv2 reads the block length from here; the recursion has already stored those of
    // the branches.
    byteSize = size;
    return size;
}

// Cuts across the longer side, which keeps the boxes from growing thin. Both halves take the same
// cut value, so no gap opens between them: a box from x 6 to 10 that is 2 high is cut at x = 8.
void CSortTree::splitArea(CSortTree& first, CSortTree& second) const
{
    const double width = std::fabs(maxX - minX);
    const double height = std::fabs(maxY - minY);
    if (width >= height) {
        const double cut = minX + width / 2;
        first = CSortTree(maxX, maxY, cut, minY);  // east half
        second = CSortTree(cut, maxY, minX, minY); // west half
    } else {
        const double cut = minY + height / 2;
        first = CSortTree(maxX, maxY, minX, cut);  // north half
        second = CSortTree(maxX, cut, minX, minY); // south half
    }
}

double CSortTree::area() const
{
    return std::fabs(maxY - minY) * std::fabs(maxX - minX);
}
bool CSortTree::isLargeArea() const
{
    return area() > 3.0;
}
bool CSortTree::isSmallArea() const
{
    return area() <= 0.09;
}

// The edges count as inside, so a point exactly on a cut lies in both halves.
bool CSortTree::containsPoint(double x, double y) const
{
    return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

// Points that match leave source, so one lying on a cut goes to the half asked first and is not
// stored twice. The order of the points is kept in both lists.
void movePointsInside(std::vector<Ov2Point>& moved, std::vector<Ov2Point>& source, const CSortTree& target)
{
    std::vector<Ov2Point> kept;
    for (Ov2Point& p : source) {
        if (target.containsPoint(p.x, p.y))
            moved.push_back(std::move(p));
        else
            kept.push_back(std::move(p));
    }
    source = std::move(kept);
}

int parsePoiPayload(const std::string& payload, std::vector<Ov2Point>& points, Ov2Bounds& bounds)
{
    int count = 0;
    size_t start = 0;
    while (start < payload.size()) {
        size_t end = payload.find('\n', start);
        if (end == std::string::npos)
            end = payload.size();
        std::string line = payload.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t bar = line.find('|');
        // Such a line ends the whole payload, whereas a line with unusable coordinates further
        // down is only skipped.
        if (line.empty() || bar == std::string::npos || bar == 0)
            break;
        const size_t bar2 = line.find('|', bar + 1);
        const std::string xText = line.substr(0, bar);
        const std::string yText =
            bar2 == std::string::npos ? line.substr(bar + 1) : line.substr(bar + 1, bar2 - bar - 1);
        std::string name;
        if (bar2 != std::string::npos) {
            const size_t bar3 = line.find('|', bar2 + 1);
            name = bar3 == std::string::npos ? line.substr(bar2 + 1) : line.substr(bar2 + 1, bar3 - bar2 - 1);
        }
        Ov2Point p;
        std::string number;
        if (!ReadDecimalPrefix(xText, number, p.x) || !ReadDecimalPrefix(yText, number, p.y) || !OnTheGlobe(p.x, p.y))
            continue; // no number, or a point the file cannot hold
        if (name.size() > Ov2Writer::kMaxNameLength)
            name.resize(Ov2Writer::kMaxNameLength);
        p.name = std::move(name);
        // Has to equal the length WritePoiRecord writes for this point, because getByteSize adds
        // these values up; a name of 3 bytes gives 17.
        p.size = 14 + static_cast<int>(p.name.size());
        if (count == 0) {
            bounds = Ov2Bounds{p.x, p.y, p.x, p.y};
        } else {
            bounds.maxX = std::max(bounds.maxX, p.x);
            bounds.maxY = std::max(bounds.maxY, p.y);
            bounds.minX = std::min(bounds.minX, p.x);
            bounds.minY = std::min(bounds.minY, p.y);
        }
        points.push_back(std::move(p));
        ++count;
    }
    // The margin gives a single point a box of 0.1 by 0.1 degrees instead of one without area.
    bounds.maxX += 0.05;
    bounds.maxY += 0.05;
    bounds.minX -= 0.05;
    bounds.minY -= 0.05;
    return count;
}

void buildSortTree(CSortTree& node, std::vector<Ov2Point> points)
{
    // An area above 3 square degrees is split however few points it has, one above 0.09 only when
    // it holds more than 100. At 0.09 or below splitting stops, which ends the recursion even when
    // hundreds of points share one spot.
    if (node.isLargeArea() || (points.size() > 100 && !node.isSmallArea())) {
        CSortTree first;
        CSortTree second;
        node.splitArea(first, second);
        std::vector<Ov2Point> list1;
        std::vector<Ov2Point> list2;
        movePointsInside(list1, points, first);
        movePointsInside(list2, points, second);
        // A half without points gets no branch and so no record in the file.
        if (!list1.empty())
            if (CSortTree* branch = node.addBranch(first))
                buildSortTree(*branch, std::move(list1));
        if (!list2.empty())
            if (CSortTree* branch = node.addBranch(second))
                buildSortTree(*branch, std::move(list2));
        return;
    }
    node.setLeafs(points);
}

bool writeTreeToOv2(SyncFile& file, CSortTree& node)
{
    if (node.mode == CSortTree::Undefined) {
        ShowMessageBox("writeTreeToOv2() Error: undefined mode");
        return false;
    }
    // The skipper record goes before the content it measures; after a failed write the ok && chain
    // attempts no further ones.
    bool ok = Ov2Writer::WriteSkipperRecord(file, node.byteSize, node.maxX, node.maxY, node.minX, node.minY);
    if (node.mode == CSortTree::Points) {
        for (const Ov2Point& p : node.points)
            ok = ok && Ov2Writer::WritePoiRecord(file, p.x, p.y, p.name);
    } else {
        for (CSortTree& b : node.branches)
            ok = ok && writeTreeToOv2(file, b);
    }
    return ok;
}

int Ov2Writer::ToFileCoordinate(double degrees)
{
    const double scaled = std::trunc(degrees * 100000.0);
    // Written as negated comparisons so that NaN also ends here, as INT32_MIN. The limits come
    // before the cast because converting a double outside the int range is undefined. In range,
    // 8.5 degrees becomes 850000.
    if (!(scaled > INT32_MIN))
        return INT32_MIN;
    if (!(scaled < INT32_MAX))
        return INT32_MAX;
    return static_cast<int>(scaled);
}

bool Ov2Writer::WritePoiRecord(SyncFile& file, double x, double y, const std::string& name)
{
    std::string record;
    record += '\x02';
    // The length covers the whole record: type byte, this field, two coordinates, the name and its
    // closing zero.
    PutI32(record, static_cast<int32_t>(name.size() + 14));
    PutI32(record, ToFileCoordinate(x));
    PutI32(record, ToFileCoordinate(y));
    record += name;
    record += '\0';
    return file.Write(record);
}

bool Ov2Writer::WriteSkipperRecord(SyncFile& file, int blockLength, double east, double north, double west,
                                   double south)
{
    std::string record;
    record += '\x01';
    PutI32(record, blockLength);
    PutI32(record, ToFileCoordinate(east));
    PutI32(record, ToFileCoordinate(north));
    PutI32(record, ToFileCoordinate(west));
    PutI32(record, ToFileCoordinate(south));
    return file.Write(record);
}

int Ov2Writer::WriteFile(SyncFile& file, const std::string& payload, const std::string& title)
{
    std::vector<Ov2Point> points;
    Ov2Bounds bounds;
    const int n = parsePoiPayload(payload, points, bounds);
    // Without points nothing is written, not even the title.
    if (n == 0)
        return 0;
    CSortTree root(bounds.maxX, bounds.maxY, bounds.minX, bounds.minY);
    buildSortTree(root, std::move(points));
    root.getByteSize();
    writeTreeToOv2(file, root);
    if (!title.empty()) {
        // The title is a block of its own after the tree, its box shrunk to the one point it
        // holds. 35 is the skipper's 21 bytes plus the 14 around a name, so a title of 5 bytes
        // gives 40.
        WriteSkipperRecord(file, 35 + static_cast<int>(title.size()), -180, -90, -180, -90);
        WritePoiRecord(file, -180, -90, title);
    }
    return n;
}

} // namespace SyncTool
