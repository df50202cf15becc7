/*
 * Helpers shared by both POI readers: packing an error position into a code, turning text into
 * Latin-1 bytes, and reading coordinates, where ToDegrees and ReadDegrees use one parser.
 */
#include "Configuration/POICsv/CsvHandler.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

uint32_t CsvHandler::MissingFieldCode(uint32_t column, uint32_t line)
{
    const uint32_t lineField = line > kMaxLineField ? kMaxLineField : line;
    return kPoiCsvMissingField | ((column & 0xFu) << 20) | lineField;
}

std::string CsvHandler::ToLatin1(const QString& text)
{
    const QByteArray bytes = text.toLatin1(); // characters above 255 become '?'
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

MrString CsvHandler::ToLatin1String(const QString& text)
{
    const std::string bytes = ToLatin1(text);
    MrString s(MrString::Narrow);
    MrStringUtilities::Assign(s, bytes.c_str(), static_cast<int>(bytes.size()));
    return s;
}

namespace {
// The leading number of a coordinate text in the "C" locale, every ',' read as '.'; 'end' tells
// how many characters it took (0: none).
double LeadingDegrees(const QString& text, size_t& end)
{
    // Created on first use and kept; passing it to strtod_l leaves the process locale untouched
    // while several workers parse.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    std::string bytes = CsvHandler::ToLatin1(text);
    for (char& c : bytes)
        if (c == ',')
            c = '.';
    char* stop = nullptr;
    const double value = strtod_l(bytes.c_str(), &stop, cLocale);
    end = static_cast<size_t>(stop - bytes.c_str());
    return value;
}
} // namespace

double CsvHandler::ToDegrees(const QString& text)
{
    size_t end = 0;
    return LeadingDegrees(text, end);
}

bool CsvHandler::ReadDegrees(const QString& text, double& degrees)
{
    size_t end = 0;
    degrees = LeadingDegrees(text, end);
    // Zero characters taken tells text that is no number from a real 0.0.
    return end != 0;
}
