/*
 * Pulls bytes from one C file handle, cuts them into lines and splits the lines at ';'.
 * ReadColumnNames and ReadDataLine both go through ReadRawLine and Tokenize and share the file
 * position, so the column names must be read before the data rows. The handle is null while no
 * file is open, and the readers test it first.
 */
#include "VyCommon/DATReader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Platform/Platform.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

DATReader::DATReader()
    : m_minimumColumns(0), m_fileName(), m_directory(), m_columns(), m_separator(0xFF), m_file(nullptr)
{
}

DATReader::~DATReader()
{
    Close();
}

bool DATReader::Open()
{
    Close();
    const std::string path = Platform::NativePath((m_directory + m_fileName).ToUtf8());
    errno = 0;
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "Error: can't open File %s (Error : %d) ", m_fileName.ToUtf8().c_str(),
                                 errno);
        return false;
    }
    // Serves GetSeparator alone: Tokenize and ReadRawLine use ';' directly, so another value here
    // would not change how lines are split.
    m_separator = ';';
    return true;
}

void DATReader::Close()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool DATReader::ReadRawLine(std::string& line, bool crToSeparator)
{
    line.clear();
    if (m_file == nullptr) {
        return false;
    }
    bool readAny = false;
    int c;
    while ((c = std::fgetc(m_file)) != EOF) {
        // Tells an empty line (true, with line empty) from the end of the file (false). A last
        // line without a line end still counts as read.
        readAny = true;
        if (c == '\n') {
            return true;
        }
        if (c == '\r') {
            const int next = std::fgetc(m_file);
            if (next == '\n') {
                return true; // CR LF: the CR adds nothing to the line
            }
            if (next != EOF) {
                std::ungetc(next, m_file);
            }
            if (!crToSeparator) {
                continue;
            }
            // A CR inside a data row splits it: "a", CR, "b" becomes "a;b", two fields.
            // ReadColumnNames passes false, so there the same bytes give "ab".
            c = ';';
        }
        line.push_back(static_cast<char>(c));
        // A line of 300 characters comes out as two, of 255 and 45. The line end is looked for at
        // once, since otherwise a line of exactly 255 would be followed by an empty one, which
        // ReadDataLine takes as the end of the data.
        if (line.size() == static_cast<size_t>(kMaxLineLength)) {
            // The rest of a longer line is read as the next line; a line end directly after
            // the 255th character belongs to this line.
            int next = std::fgetc(m_file);
            if (next == '\r') {
                int after = std::fgetc(m_file);
                if (after == '\n') {
                    return true;
                }
                if (after != EOF) {
                    std::ungetc(after, m_file);
                }
                // A lone CR: treat as a character of the next line.
                std::ungetc('\r', m_file);
            } else if (next != '\n' && next != EOF) {
                std::ungetc(next, m_file);
            }
            return true;
        }
    }
    return readAny;
}

// "a;;b;" gives "a", "" and "b"; ";" alone gives one empty field, and an empty line gives none.
void DATReader::Tokenize(const std::string& line, std::vector<std::string>& fields)
{
    fields.clear();
    if (line.empty()) {
        return;
    }
    size_t start = 0;
    while (true) {
        const size_t sep = line.find(';', start);
        if (sep == std::string::npos) {
            if (start < line.size()) {
                fields.push_back(line.substr(start));
            }
            return;
        }
        fields.push_back(line.substr(start, sep - start));
        start = sep + 1;
        if (start == line.size()) {
            return; // a separator at the very end adds no field
        }
    }
}

std::string DATReader::Unquote(const std::string& value)
{
    if (value.empty() || value[0] != '"') {
        return value;
    }
    // The last character is dropped without a look at what it is: "abc" in quotes gives abc, while
    // a value of a quote and abc with no closing quote gives ab.
    if (value.size() <= 2) {
        return std::string();
    }
    return value.substr(1, value.size() - 2);
}

long DATReader::ToWhole(const std::string& value)
{
    return std::atol(value.c_str());
}

double DATReader::ToReal(const std::string& value)
{
    return std::atof(value.c_str());
}

bool DATReader::ReadColumnNames(uint8_t minimumColumns)
{
    const std::string name = m_fileName.ToUtf8();
    if (m_file == nullptr) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "Error: File %s is not open", name.c_str());
        return false;
    }
    m_columns.clear();
    std::string line;
    // The result can be ignored: when nothing could be read the line is empty, which the next test
    // catches.
    ReadRawLine(line, false);
    if (line.empty()) {
        Close();
        XLogger::Instance()->Log(XLOG_PROGRESS, "Error: Incorrect first line in File %s", name.c_str());
        return false;
    }
    std::vector<std::string> fields;
    Tokenize(line, fields);
    if (fields.size() < minimumColumns) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "Error: Differences in TokenizeCounter %d to tableNumber %d",
                                 static_cast<int>(fields.size()), static_cast<int>(minimumColumns));
        AssertionFailed("DATReader", 183);
        return false;
    }
    // Positions end at 254, so 0xFF stays free to mean kColumnNotFound and the cast to uint8_t
    // loses nothing. Further columns are left out of the map.
    for (size_t i = 0; i < fields.size() && i < kColumnNotFound; ++i) {
        m_columns[static_cast<uint8_t>(i)] = fields[i];
    }
    return true;
}

uint8_t DATReader::FindColumn(const char* name) const
{
    // The map runs in ascending position, so of two columns with the same name the leftmost is
    // found.
    for (const auto& c : m_columns) {
        if (c.second == name) {
            return c.first;
        }
    }
    return kColumnNotFound;
}

bool DATReader::ReadDataLine(std::vector<std::string>& fields)
{
    fields.clear();
    if (m_file == nullptr) {
        return false;
    }
    std::string line;
    if (!ReadRawLine(line, true) || line.empty()) {
        Close();
        return false;
    }
    Tokenize(line, fields);
    return true;
}
