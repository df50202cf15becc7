// The interface through which a producer of map shapes (the public-transport source) hands its
// shapes to a consumer (the map drawing driver). Each receive operation takes ownership of the
// shape; the defaults delete it.
#pragma once

#include "VyCommon/MapShapes/MapShapes.h"

class MapShapeReceiver {
public:
    virtual ~MapShapeReceiver() = default;

    virtual void ReceiveEdge(MapEdge* edge) { delete edge; }
    virtual void ReceivePolygon(MapPolygon* polygon) { delete polygon; }
    virtual void ReceivePoint(MapPoint* point) { delete point; }
};

// A source of custom shapes read from a file of its own (the public-transport lines of zoom
// levels 4 and 5): Read delivers every shape of the file to the receiver and answers false when
// the file cannot be read.
class MapShapeSource {
public:
    virtual ~MapShapeSource() = default;
    virtual bool Read(const MrString& path, MapShapeReceiver& receiver) = 0;
};
