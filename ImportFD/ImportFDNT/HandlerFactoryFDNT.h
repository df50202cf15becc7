// The handler factory of the Navteq data flavour (see Import/HandlerFactoryFD.h).
#pragma once

#include "Import/HandlerFactoryFD.h"

class HandlerFactoryFDNT : public HandlerFactoryFD {
public:
    HandlerFactoryFDNT() = default;
    ~HandlerFactoryFDNT() override;

    POIHandlerFI* CreatePOIHandler() override;
    const char* FlavourName() const override { return "Navteq"; }
};
