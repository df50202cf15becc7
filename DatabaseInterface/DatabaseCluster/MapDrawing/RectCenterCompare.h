#pragma once
// Orders of rectangles by their centre (the R-tree builder of the export sorts with them):
// centre = low + (high - low) / 2, truncated toward zero; -1, 0 or 1.

#include "DatabaseInterface/ProDatabase/DbTypes.h"

int CompareRectCenterX(const dbRectangle& a, const dbRectangle& b);
int CompareRectCenterY(const dbRectangle& a, const dbRectangle& b);
