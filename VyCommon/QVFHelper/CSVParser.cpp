#include "VyCommon/QVFHelper/CSVParser.h"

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
    if (i >= n || text[i] != QLatin1Char('"'))
    {
        const int end = text.indexOf(separator, i);
        return end < 0 ? n : end;
    }
    int quotes = 1;
    int k = i + 1;
    if (k < n && text[k] == QLatin1Char('"'))
    {
        ++quotes;
        ++k;
    }
    for (; k < n; ++k)
    {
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

void CSVRow::Parse(const QString& line, QChar separator)
{
    m_count = 0;
    int pos = 0;
    const int n = line.size();
    while (m_count < kMaxFields - 1)
    {
        const int end = FieldEnd(line, pos, separator);
        if (end >= n)
            break;
        m_fields[m_count++] = Unquote(line.mid(pos, end - pos));
        pos = end + 1;
    }
    m_fields[m_count++] = Unquote(pos <= n ? line.mid(pos) : QString());
}

CSVParser::CSVParser(InputStream* stream, QChar separator) : m_separator(separator), m_buffer(stream, kRingSize)
{
    m_raw.reserve(256);
}

CSVRow* CSVParser::ReadRow()
{
    m_row.m_emptyLine = 0;
    m_row.m_truncated = false;
    m_raw.clear();
    bool truncated = false;
    size_t bytes = 0;
    const uint32_t status = m_buffer.ReadLineInto(m_raw, kMaxLineLength, truncated, bytes);
    m_lastStatus = status;
    const bool any = bytes > 0;
    if (!any)
        return nullptr;
    m_line = QString::fromLatin1(m_raw.data(), static_cast<int>(m_raw.size())).trimmed();
    m_row.m_truncated = truncated;
    if (m_line.isEmpty())
    {
        m_row.m_emptyLine = 1;
        return &m_row;
    }
    m_row.Parse(m_line, m_separator);
    return &m_row;
}
