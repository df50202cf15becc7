#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbDatasetSectionID {
    QVF_DB_RECORD(DbDatasetSectionID)
public:
    int32_t m_datasetID = 0;
    int32_t m_sectionID = 0;
    int32_t m_datasetSectionID = 0;
};
