#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"

#include "Import/POIFI/POIHandlerFI.h"

HandlerFactoryFDTA::~HandlerFactoryFDTA() = default;

POIHandlerFI* HandlerFactoryFDTA::CreatePOIHandler()
{
    // The POI files of a run are read by the format-independent handler; the flavour adds
    // nothing to it in this build.
    return new POIHandlerFI();
}
