/*
 * Converts service text between Windows-1252 and UTF-8 and checks whether a UTF-8 name can serve
 * as one file name.
 */
#include "synctool/Client/ServiceText.h"

#include <QString>
#include <QTextCodec>

#include "VyCommon/Strings/Latin1.h"

namespace ServiceText {

namespace {

QTextCodec* Cp1252()
{
    return QTextCodec::codecForName("windows-1252");
}

} // namespace

std::string FromService(const std::string& bytes)
{
    if (IsValidUtf8(bytes))
        return bytes;
    const QString text = Cp1252()->toUnicode(bytes.data(), static_cast<int>(bytes.size()));
    return text.toStdString();
}

std::string ToService(const std::string& utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
    QTextCodec* codec = Cp1252();
    // Without this check fromUnicode would put a replacement character for each one it cannot map,
    // and the service would be asked for a different name.
    if (!codec->canEncode(text))
        return utf8;
    const QByteArray bytes = codec->fromUnicode(text);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool IsSafeFileComponent(const std::string& utf8)
{
    if (utf8.empty() || utf8 == "." || utf8 == ".." || utf8.size() > 200 || !IsValidUtf8(utf8))
        return false;
    // Bytes from 0x80 up pass, so accented names are allowed.
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

} // namespace ServiceText
