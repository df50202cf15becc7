/*
 * Loads each segmented attribute of a feature, gathers its fields into one set and keeps it if it
 * refers to a name. Attributes that fail to load are skipped.
 */
#include "QVFCreatorApp/RegionalSettings/RouteNumberSets.h"

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbName.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

namespace gui {

std::vector<RouteNumberSet> ReadRouteNumberSets(const DbLineFeature& feature)
{
    std::vector<RouteNumberSet> out;
    for (size_t i = 0; i < feature.m_segAttributeList.size(); ++i) {
        DbSegmentedAttribute attribute;
        if (!load(feature.m_segAttributeList[i], attribute))
            continue;
        RouteNumberSet set;
        dbReference<DbName> name;
        for (const DbSegAttributeField& f : attribute.m_fieldList) {
            if (f.m_type == "&R") {
                name = f.m_name;
            } else if (f.m_type == "@7") {
                set.m_hasType = true;
                // Just the low byte counts, so a stored 260 would read as type 4.
                set.m_type = static_cast<uint8_t>(f.m_valueInt & 0xFF);
            } else if (f.m_type == "#R") {
                set.m_hasFlag = true;
                set.m_flag = f.m_valueInt;
            } else if (f.m_type == "RC") {
                set.m_code = f.m_valueString;
            }
        }
        if (name.isNull())
            continue;
        DbName record;
        // If the name record fails to load, the set is still added with an empty number, so label
        // selection can choose it and return an empty text with a non-zero route type.
        if (load(name, record))
            set.m_number = record.m_text;
        out.push_back(set);
    }
    return out;
}

} // namespace gui
