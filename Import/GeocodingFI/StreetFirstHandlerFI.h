// StreetFirstHandlerFI: created and deleted by the geocoding driver; no operation is called on it
// and no flavour derives from it.
#pragma once

class StreetFirstHandlerFI {
public:
    StreetFirstHandlerFI() = default;
    StreetFirstHandlerFI(const StreetFirstHandlerFI&) = delete;
    StreetFirstHandlerFI& operator=(const StreetFirstHandlerFI&) = delete;
    virtual ~StreetFirstHandlerFI();
};
