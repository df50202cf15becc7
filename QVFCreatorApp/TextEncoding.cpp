/*
 * Judges each text as a whole: a single invalid UTF-8 sequence makes all of it Latin-1.
 */
#include "QVFCreatorApp/TextEncoding.h"

#include "VyCommon/Strings/Latin1.h"

namespace gui {

QString DecodeText(std::string_view bytes)
{
    const int size = static_cast<int>(bytes.size());
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes.data(), size) : QString::fromLatin1(bytes.data(), size);
}

} // namespace gui
