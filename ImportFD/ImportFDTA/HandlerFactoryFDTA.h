// The handler factory of the TeleAtlas data flavour (see Import/HandlerFactoryFD.h).
#pragma once

#include "Import/HandlerFactoryFD.h"

class HandlerFactoryFDTA : public HandlerFactoryFD {
public:
    HandlerFactoryFDTA() = default;
    ~HandlerFactoryFDTA() override;

    POIHandlerFI* CreatePOIHandler() override;
    const char* FlavourName() const override { return "TeleAtlas"; }
};
