// The zoom levels and generalisation rules of the GUI compiler's map drawing: those of the
// console compiler's map drawing import (Import/MapDrawingFI/MapConfiguration.h), which the GUI
// compiler uses as they are.
#pragma once

#include "Import/MapDrawingFI/MapConfiguration.h"

namespace gui {

class MapConfiguration : public ::MapConfiguration {
public:
    using ::MapConfiguration::MapConfiguration;
};

} // namespace gui
