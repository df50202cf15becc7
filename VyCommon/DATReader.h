#ifndef VYCOMMON_DATREADER_H
#define VYCOMMON_DATREADER_H

// Base of the readers of the semicolon-separated TMC location-table exchange files
// ("LOCATIONDATASETS.DAT", "POINTS.DAT", ...) and of the country-code file reader.
//
// File format as accepted here:
//  - one record a line, LF line ends, a CR before the LF allowed; 8-bit text;
//  - the first line holds the column names, every further line one data row in that order;
//  - a line holds at most 255 characters; characters after the 255th are read as the next line
//    (a line ending right at the 255th character is one line, its LF is not an empty line);
//  - fields are separated by ';'; two separators in a row give an empty field, a separator at
//    the very end of a line adds none;
//  - a value whose first character is '"' is quoted: first and last character are removed, and
//    a quoted value of two characters or fewer is empty;
//  - the first empty line ends the data.
//
// Calling order: SetDirectory, SetFileName, Open, ReadColumnNames (the derived ReadHeader),
// ReadDataLine until it returns false, Close.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "VyCommon/MrString.h"

class DATReader {
public:
    static constexpr uint8_t kColumnNotFound = 0xFF; // position of a column that was not found
    static constexpr int kMaxLineLength = 255;

    DATReader();
    DATReader(const DATReader&) = delete;
    DATReader& operator=(const DATReader&) = delete;
    virtual ~DATReader();

    void SetFileName(const MrString& fileName) { m_fileName = fileName; }
    MrString GetFileName() const { return m_fileName; }
    // The folder opened files lie in; the path opened is directory followed by file name.
    void SetDirectory(const MrString& directory) { m_directory = directory; }
    MrString GetDirectory() const { return m_directory; }

    // Opens directory + file name for reading (existing files only). On failure logs
    // "Error: can't open File %s (Error : %d) " and returns false.
    bool Open();
    // Closes the file; also when it is already closed.
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Reads the first line into the column map. False (with its error line) when the file is
    // not open, the line is empty (the file is then closed) or has fewer fields than minimum
    // (assertion failure).
    bool ReadColumnNames(uint8_t minimumColumns);

    // Column map: position (from 0) to column name, filled by ReadColumnNames.
    const std::map<uint8_t, std::string>& GetColumnMap() const { return m_columns; }
    // Position of the column with exactly this name, or kColumnNotFound.
    uint8_t FindColumn(const char* name) const;

    uint8_t GetSeparator() const { return m_separator; }
    uint8_t GetMinimumColumns() const { return m_minimumColumns; }
    void SetMinimumColumns(uint8_t n) { m_minimumColumns = n; }

    // Reads the next data line and splits it. False at the end of the file or at the first
    // empty line (both close the file) and when the file is not open.
    bool ReadDataLine(std::vector<std::string>& fields);

    // Helpers of the derived readers.
    static void Tokenize(const std::string& line, std::vector<std::string>& fields);
    static std::string Unquote(const std::string& value);
    static long ToWhole(const std::string& value);  // like atol
    static double ToReal(const std::string& value); // like atof

protected:
    // Reads one raw line (at most 255 characters). A CR is dropped, or turned into ';' when
    // crToSeparator is set. False when not even one byte could be read.
    bool ReadRawLine(std::string& line, bool crToSeparator);

    uint8_t m_minimumColumns;

private:
    MrString m_fileName;
    MrString m_directory;
    std::map<uint8_t, std::string> m_columns;
    uint8_t m_separator;
    std::FILE* m_file;
};

#endif
