// TomTom overlay files (".ov2"): POI records wrapped in skipper records that bound rectangular
// blocks, so a device can skip whole areas. `Ov2Writer::WriteFile` reads a POI table's payload
// (lines "x|y|name|..."), sorts the points into a tree of rectangles (`CSortTree`) and writes
// the tree depth-first.
//
// Records, little-endian; coordinates are degrees x 100000 truncated toward zero:
//   POI      type 2 (1 byte), length = 14 + name length (4), x (4), y (4), name, one zero byte
//   skipper  type 1 (1 byte), block length = 21 + nested records (4), east, north, west, south (4 each)
#pragma once

#include <string>
#include <vector>

namespace SyncTool {

class SyncFile;

struct Ov2Point {
    double x = 0;     // longitude
    double y = 0;     // latitude
    std::string name; // at most 499 characters
    int size = 14;    // 14 + name length
};

struct Ov2Bounds {
    double maxX = 0, maxY = 0, minX = 0, minY = 0;
};

class CSortTree {
public:
    enum Mode { Undefined = 0, Points = 1, Branches = 2 };

    CSortTree() = default;
    CSortTree(double maxX, double maxY, double minX, double minY);

    // Error texts go to the user as message boxes; the operation is then not done.
    bool setLeafs(const std::vector<Ov2Point>& points);
    // Stores a copy of node as the next branch; the stored copy, or nullptr on a mode error.
    CSortTree* addBranch(const CSortTree& node);
    int getByteSize();
    void splitArea(CSortTree& first, CSortTree& second) const;
    double area() const;
    bool isLargeArea() const; // above 3 square degrees
    bool isSmallArea() const; // 0.09 square degrees or less
    bool containsPoint(double x, double y) const;

    int mode = Undefined;
    double maxX = 0, maxY = 0, minX = 0, minY = 0;
    std::vector<CSortTree> branches;
    std::vector<Ov2Point> points;
    int byteSize = 0;
};

// Points of `source` inside `target`'s rectangle (bounds inclusive) move to `moved`, in order.
void movePointsInside(std::vector<Ov2Point>& moved, std::vector<Ov2Point>& source, const CSortTree& target);

// Reads the payload's lines up to the first empty or malformed one; the bounds are the points'
// extent widened by 0.05 degrees. Returns the number of points.
int parsePoiPayload(const std::string& payload, std::vector<Ov2Point>& points, Ov2Bounds& bounds);
void buildSortTree(CSortTree& node, std::vector<Ov2Point> points);
bool writeTreeToOv2(SyncFile& file, CSortTree& node);

class Ov2Writer {
public:
    static constexpr size_t kMaxNameLength = 499;

    // Writes the overlay file of payload (nothing for no point) and, with a title, a titled
    // block at (-180, -90). Returns the number of points read.
    static int WriteFile(SyncFile& file, const std::string& payload, const std::string& title);
    static bool WritePoiRecord(SyncFile& file, double x, double y, const std::string& name);
    static bool WriteSkipperRecord(SyncFile& file, int blockLength, double east, double north, double west,
                                   double south);
    // Degrees to the file's integer form: x 100000, truncated toward zero.
    static int ToFileCoordinate(double degrees);
};

} // namespace SyncTool
