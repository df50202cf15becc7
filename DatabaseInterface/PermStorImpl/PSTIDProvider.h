#pragma once
// Interface through which the permanent-ID store asks for the identifier range of an export
// zone. The run configuration's IDProvider implements it; the store knows only this interface.

#include <cstdint>

class PSTIDProvider {
public:
    virtual ~PSTIDProvider() = default;
    virtual uint32_t GetBaseOffset(uint32_t zone) = 0;
    virtual uint32_t GetRangeSize(uint32_t zone) = 0;
};
