#include "VyCommon/QVFHelper/CSVParser.h"

#include <algorithm>

#include "Tailor/AssertionHandler.h"

void CSVRow::ReportFieldIndex()
{
    AssertionFailed("CSVParser", 120);
}

void CSVRow::ParseLegacy(const QString& line, QChar separator)
{
    m_count = 0;
    m_emptyLine = 0;
    const int n = line.size();
    int pos = 0;
    for (;;) {
        if (m_count == kMaxFields) {
            AssertionFailed("CSVParser", 91); // a 513th field
            return;
        }
        int next = -1; // start of the following field, -1 at the end of the line
        if (pos < n && line[pos] == QLatin1Char('"')) {
            const int close = line.indexOf(QLatin1Char('"'), pos + 1);
            if (close < 0) {
                m_fields[m_count++] = line.mid(pos + 1);
                return;
            }
            m_fields[m_count++] = line.mid(pos + 1, close - pos - 1);
            const int sep = line.indexOf(separator, close + 1);
            next = sep < 0 ? -1 : sep + 1;
        } else {
            const int sep = line.indexOf(separator, pos);
            m_fields[m_count++] = sep < 0 ? line.mid(pos) : line.mid(pos, sep - pos);
            next = sep < 0 ? -1 : sep + 1;
        }
        if (next < 0)
            return;
        pos = next;
    }
}

bool CSVRow::IsFieldBlank(int i) const
{
    if (i < 0 || i >= m_count)
        return true;
    for (const QChar c : m_fields[i])
        if (!c.isSpace())
            return false;
    return true;
}

int CSVRow::FieldEnd(const QString& text, int start, QChar separator)
{
    const int n = text.size();
    int i = start;
    // Leading white space (the separator itself never counts as such).
    while (i < n && text[i].isSpace() && text[i] != separator)
        ++i;
    if (i >= n || text[i] != QLatin1Char('"')) {
        const int end = text.indexOf(separator, i);
        return end < 0 ? n : end;
    }
    int quotes = 1;
    int k = i + 1;
    if (k < n && text[k] == QLatin1Char('"')) {
        ++quotes;
        ++k;
    }
    for (; k < n; ++k) {
        const QChar c = text[k];
        if (c == QLatin1Char('"'))
            ++quotes;
        else if (c == separator && text[k - 1] == QLatin1Char('"') && (quotes % 2) == 0)
            return k;
    }
    return n; // no closing quote before a separator: the field runs to the end of the text
}

QString CSVRow::Unquote(const QString& field)
{
    if (field.isEmpty() || field[0] != QLatin1Char('"'))
        return field;
    if (field.size() < 2)
        return QString();
    QString inner = field.mid(1, field.size() - 2);
    if (inner.contains(QLatin1Char('"')))
        inner.replace(QLatin1String("\"\""), QLatin1String("\""));
    return inner;
}

namespace {

// Sets 'to' to Unquote(text.mid(pos, len)) (0 <= pos <= text.size()). A field without quotes is
// copied into the string's own buffer, which it keeps from row to row while no copy shares it:
// most rows then split without allocating.
void SetField(QString& to, const QString& text, int pos, int len)
{
    if (len > 0 && text[pos] == QLatin1Char('"')) {
        to = CSVRow::Unquote(text.mid(pos, len));
        return;
    }
    to.resize(len);
    std::copy(text.constData() + pos, text.constData() + pos + len, to.data());
}

} // namespace

void CSVRow::Parse(const QString& line, QChar separator)
{
    m_count = 0;
    int pos = 0;
    const int n = line.size();
    while (m_count < kMaxFields - 1) {
        const int end = FieldEnd(line, pos, separator);
        if (end >= n)
            break;
        SetField(m_fields[m_count++], line, pos, end - pos);
        pos = end + 1;
    }
    if (pos <= n)
        SetField(m_fields[m_count++], line, pos, n - pos);
    else
        m_fields[m_count++] = QString();
}

void CSVRow::SetLine(const QString& line, bool truncated, QChar separator)
{
    m_truncated = truncated;
    if (line.isEmpty()) {
        m_emptyLine = 1;
        return;
    }
    m_emptyLine = 0;
    Parse(line, separator);
}

CSVParser::CSVParser(InputStream* stream, QChar separator, CSVRules rules)
    : m_separator(separator), m_rules(rules), m_buffer(stream, kRingSize)
{
    m_row.m_legacy = rules == CSVRules::Legacy;
    m_raw.reserve(256);
}

QString CSVParser::LineText(const char* bytes, size_t size)
{
    QString text;
    SetLineText(text, bytes, size);
    return text;
}

void CSVParser::SetLineText(QString& text, const char* bytes, size_t size, bool utf8)
{
    if (utf8) {
        // Trimmed after decoding: the bytes of a character beyond ASCII may be Latin-1 spaces.
        text = QString::fromUtf8(bytes, static_cast<int>(size)).trimmed();
        return;
    }
    // Trimmed as QString::trimmed does, on the bytes: each Latin-1 byte is the character of the
    // same code.
    auto space = [](char c) { return QChar(uchar(c)).isSpace(); };
    size_t begin = 0, end = size;
    while (begin < end && space(bytes[begin]))
        ++begin;
    while (end > begin && space(bytes[end - 1]))
        --end;
    text.resize(static_cast<int>(end - begin));
    QChar* out = text.data();
    for (size_t i = begin; i < end; ++i)
        *out++ = QChar(uchar(bytes[i]));
}

bool CSVParser::AppendLine(std::string& bytes, bool& truncated)
{
    truncated = false;
    size_t count = 0;
    const size_t start = bytes.size();
    m_lastStatus = m_buffer.ReadLineInto(bytes, bytes.size() + kMaxLineLength, truncated, count);
    if (count > 0 && !m_firstLineRead) {
        m_firstLineRead = true;
        static const char kBom[] = "\xEF\xBB\xBF";
        if (m_acceptUtf8Bom && bytes.compare(start, 3, kBom) == 0) {
            bytes.erase(start, 3);
            m_utf8 = true;
        }
    }
    return count > 0;
}

CSVRow* CSVParser::ReadRow()
{
    m_row.m_emptyLine = 0;
    m_row.m_truncated = false;
    bool truncated = false;
    if (m_rules != CSVRules::Legacy) {
        m_raw.clear();
        if (!AppendLine(m_raw, truncated))
            return nullptr;
        SetLineText(m_line, m_raw.data(), m_raw.size(), m_utf8);
        m_row.SetLine(m_line, truncated, m_separator);
        return &m_row;
    }
    // Legacy: the rest of a long line comes first, 1023 bytes a row.
    if (m_legacyNext < m_raw.size()) {
        LegacyPiece();
        return &m_row;
    }
    m_raw.clear();
    m_legacyNext = 0;
    size_t bytes = 0;
    const uint32_t status = m_buffer.ReadLineInto(m_raw, kMaxLineLength + 1, truncated, bytes);
    m_lastStatus = status;
    if (bytes == 0)
        return nullptr;
    m_legacyTruncated = truncated;
    // The data ends at the first CR or LF.
    const size_t cr = m_raw.find_first_of("\r\n");
    if (cr != std::string::npos)
        m_raw.resize(cr);
    LegacyPiece();
    return &m_row;
}

void CSVParser::LegacyPiece()
{
    const size_t n = std::min(kLegacyLineLength, m_raw.size() - m_legacyNext);
    m_line = QString::fromLatin1(m_raw.data() + m_legacyNext, static_cast<int>(n));
    m_legacyNext += n;
    // An empty line is one piece of its own; a line of exactly 1023 bytes has no empty rest.
    if (m_legacyNext >= m_raw.size())
        m_legacyNext = m_raw.size() + 1;
    m_row.m_truncated = m_legacyTruncated && m_legacyNext > m_raw.size();
    m_row.ParseLegacy(m_line, m_separator);
}
