// Factories of the block exporters that this build carries; null when a block writer is not
// part of the build (the map file writer then writes that block as switched off).
#ifndef QVF_DEFAULTBLOCKEXPORTERS_H
#define QVF_DEFAULTBLOCKEXPORTERS_H

#include <memory>

#include "Export/Common/QVFBlockExporter.h"

std::unique_ptr<QVFBlockExporter> CreateDefaultPOIBlockExporter();
std::unique_ptr<QVFBlockExporter> CreateDefaultRoutingBlockExporter();
std::unique_ptr<QVFBlockExporter> CreateDefaultMapBlockExporter();

#endif
