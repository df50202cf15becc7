// The POI import of TeleAtlas data: every GDF point feature whose feature class has a POI type
// resolver (POITypeResolverManagerFDTA) becomes one DbPOI of the cluster database, before the
// POIs of the other sources are read (POIHandlerFI::Run).
//
// Per point feature, in cursor order (only those overlapping the import rectangle when it is
// switched on):
//  - position: the first corner of the point's rectangle, which must be a single point
//    (reported at lines 96 and 97 otherwise; the first corner is taken all the same);
//  - official name ("ON"), street ("6T"), house number ("9H"), telephone ("TL"), city ("9D"),
//    national importance ("IM") from the point's attributes, as Latin-1 texts; export zone;
//  - routing edge and country from the road of each 1022 relationship (road, point), a later
//    one overwriting an earlier one; a relationship of another shape is reported (lines 161 to
//    163) and skipped. The country is the numeric id of the road's ISO code in the country
//    table; a code found not exactly once is logged ("not exact one country code ..."), and
//    without any country the point is logged ("POI without 1022 Relationship ...") and left out;
//  - administrative from the country's POI administrative handler; a POI without one is logged
//    ("POI has no admin ...") and written all the same;
//  - type from the resolver (name, brand "BN", -1, country id, food type "9F");
//  - the street name only when the POI has no routing edge (an empty text when it has none).
// The point features are read on the worker pool, each chunk through a reader connection of a
// DbReaderShelf; the POIs are made on the calling thread in stream order and written through
// PendingPOIs (Import/POIFI/PendingPOIs.h), into the import's staging or, with the store or hotel
// list on, straight into the table.
// Result: false, after an "ERROR:" line, when the databases fail; nothing of a failed import
// is committed (the POI step ends and the driver closes the cluster database).
#pragma once

#include "Import/POIFI/POIHandlerFI.h"

class POIHandlerFDTA : public POIHandlerFI {
public:
    bool ImportGdfPOIs() override;
};
