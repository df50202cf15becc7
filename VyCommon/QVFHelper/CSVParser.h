#pragma once
// Row-wise reader of character-separated text files (POI files, store lists, zip-code files).
//
// Each byte of the file becomes one character of the same code (Latin-1); a reader that accepts
// a UTF-8 byte-order mark reads a file that begins with one as UTF-8 (AcceptUtf8Bom). A row
// holds at most 512 fields; on a longer row the 512th field keeps the rest of the line. Double-quoted fields
// may hold the separator; a doubled double quote inside stands for one. A line longer than
// kMaxLineLength characters is cut there (the rest of the line is read and dropped) and its row
// is marked truncated.
//
//     File f(name, File::kGenericRead, File::kShareRead, File::kOpenExisting, File::kAttributeNormal);
//     f.Open();
//     CSVParser p(&f, ';');
//     while (CSVRow* row = p.ReadRow()) {
//         if (row->IsEmptyLine()) continue;   // blank line: the fields are those of the last row
//         QString name = row->GetField(2);
//     }

#include <QString>
#include <cstdint>
#include <string>

#include "VyCommon/InputStreamBuffer.h"

// How lines become rows.
//  Standard: the rules above (lines trimmed, "" inside quotes, long lines up to 16 MiB).
//  Legacy (the GUI compiler's twelve-column POI files): a line's data ends at its first CR or LF
//    and is not trimmed; a field that begins with a double quote runs to the next double quote,
//    the quotes are dropped, separators between them belong to the field and characters between
//    the closing quote and the next separator are dropped; no escaped quote; an empty line is one
//    empty field; a 513th field is an assertion failure; a line of more than 1023 bytes is read
//    in pieces of 1023 bytes, each piece a row of its own (the data before a CR counts, the line
//    end does not); GetField past the count is an assertion failure. A line longer than
//    kMaxLineLength loses the rest, and its last row is marked truncated.
enum class CSVRules { Standard, Legacy };

class CSVRow {
public:
    static constexpr int kMaxFields = 512;

    CSVRow() = default;
    virtual ~CSVRow() = default;

    // A copy of field i, or an empty string when i is not below the field count.
    QString GetField(int i) const
    {
        if (i >= 0 && i < m_count)
            return m_fields[i];
        if (m_legacy)
            ReportFieldIndex();
        return QString();
    }
    // Whether field i is missing or holds only white space.
    bool IsFieldBlank(int i) const;
    int GetFieldCount() const { return m_count; }
    bool IsEmptyLine() const { return m_emptyLine != 0; }
    bool IsTruncated() const { return m_truncated; }

    // Splits a (trimmed) line into the fields.
    void Parse(const QString& line, QChar separator);
    // The row of one line under the standard rules, as CSVParser::ReadRow makes it: 'line' is
    // the trimmed text (CSVParser::LineText), 'truncated' tells a line cut at the length limit.
    // An empty line keeps the fields of the last row.
    void SetLine(const QString& line, bool truncated, QChar separator);
    // End of the first field of text from 'start' on: the index of its separator, or the
    // text's length when the field runs to the end.
    static int FieldEnd(const QString& text, int start, QChar separator);
    static QString Unquote(const QString& field);
    // The legacy splitting (see CSVRules).
    void ParseLegacy(const QString& line, QChar separator);

private:
    static void ReportFieldIndex();
    friend class CSVParser;
    int32_t m_count = 0;
    QString m_fields[kMaxFields];
    int32_t m_emptyLine = 0;
    bool m_truncated = false;
    bool m_legacy = false;
};

class CSVParser {
public:
    static constexpr uint32_t kRingSize = 10240;
    static constexpr size_t kMaxLineLength = 16u * 1024u * 1024u;
    static constexpr size_t kLegacyLineLength = 1023;

    // The stream stays with the caller.
    CSVParser(InputStream* stream, QChar separator, CSVRules rules = CSVRules::Standard);
    virtual ~CSVParser() = default;
    CSVParser(const CSVParser&) = delete;
    CSVParser& operator=(const CSVParser&) = delete;

    // The next row (the same object every time), or null at the end of the data.
    CSVRow* ReadRow();
    // Appends the bytes of the next line under the standard rules to 'bytes' (line feed
    // included, at most kMaxLineLength kept; 'truncated' when more came), to be made a row
    // elsewhere with CSVRow::SetLine(LineText(...), truncated, separator); false at the end of
    // the data. GetLastReadStatus and ReadFailed answer as after ReadRow.
    bool AppendLine(std::string& bytes, bool& truncated);
    // The text of a line's bytes as the standard rules see it: Latin-1, trimmed.
    static QString LineText(const char* bytes, size_t size);
    // The same into 'text', whose buffer is reused while no copy shares it; with 'utf8' the
    // bytes are read as UTF-8 (see AcceptUtf8Bom).
    static void SetLineText(QString& text, const char* bytes, size_t size, bool utf8 = false);
    // A UTF-8 byte-order mark at the start of the data is then dropped, and the lines after it
    // are read as UTF-8 (IsUtf8), not byte by byte as Latin-1. Called before the first line.
    void AcceptUtf8Bom() { m_acceptUtf8Bom = true; }
    // Whether the data began with the mark AcceptUtf8Bom allowed (known once the first line is read).
    bool IsUtf8() const { return m_utf8; }
    // The last line read, trimmed.
    const QString& GetCurrentLine() const { return m_line; }
    // Status of the read that ended the last line: kStreamOk when it ended at a line feed,
    // kStreamEndOfData at the end of the data, anything else when the stream failed. After
    // ReadRow returned null this tells the end of the data from a read failure.
    uint32_t GetLastReadStatus() const { return m_lastStatus; }
    bool ReadFailed() const { return m_lastStatus != kStreamOk && m_lastStatus != kStreamEndOfData; }

private:
    // The next legacy row from m_raw, from m_legacyNext on.
    void LegacyPiece();

    QChar m_separator;
    CSVRules m_rules;
    QString m_line;
    CSVRow m_row;
    InputStreamBuffer m_buffer;
    std::string m_raw;
    size_t m_legacyNext = 1; // where the next piece of a long legacy line starts (past the end: none)
    bool m_legacyTruncated = false;
    bool m_acceptUtf8Bom = false;
    bool m_utf8 = false;
    bool m_firstLineRead = false;
    uint32_t m_lastStatus = kStreamOk;
};
