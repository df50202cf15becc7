/*
 * Compares two UTF-8 names through Qt without case, then by bytes, so only identical names tie and
 * a sort is repeatable.
 */
#include "synctool/Common/NameOrder.h"

#include <QString>

namespace SyncNames {

bool NameOrderLess(const std::string& a, const std::string& b)
{
    const int c = QString::fromUtf8(a.c_str(), static_cast<int>(a.size()))
                      .compare(QString::fromUtf8(b.c_str(), static_cast<int>(b.size())), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

} // namespace SyncNames
