// `IniFile`: line-preserving editing of an INI text (a navigation device's poi.cfg).
//
// The file is kept as its list of non-empty, trimmed lines plus an index from each section
// header line ("[PoiCategories]", brackets included, compared exactly) to that line. Keys are
// compared without regard to case. Lines the editor does not touch, comments included, stay
// where they were. Comments start with ";", "//" or "#"; within a section, a line that is no
// comment, has no "=" and holds a "[" ends the section.
//
// Save writes every line with CR LF, and one empty line before each later line holding "[".
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

namespace SyncTool {

class IniFile {
public:
    IniFile() = default;
    virtual ~IniFile();

    // Empties the editor and reads the file; false when it cannot be opened (the editor is
    // then empty).
    bool Load(const std::string& path);
    // The header lines of the sections ("[name]"), in byte order.
    std::vector<std::string> Sections() const;
    std::string GetValue(const std::string& section, const std::string& key) const;
    bool GetKeysAndValues(const std::string& section, std::vector<std::string>* keys,
                          std::vector<std::string>* values) const;
    // Changes the key's line, or adds key=value at the end of the section, adding the section
    // at the end when it is missing. Line breaks in key or value become blanks, so a value can
    // never add lines of its own. A section that is no header line ("[...]") is refused.
    void SetValue(const std::string& section, const std::string& key, const std::string& value);
    void DeleteKey(const std::string& section, const std::string& key);
    void DeleteSection(const std::string& section);
    // Writes the text (through a temporary file renamed into place); false, and the message
    // box "Fehler beim schreiben der Ini-Datei!", when it cannot be written.
    bool Save(const std::string& path) const;
    void AddLine(const std::string& line);

    // The lines as held in memory.
    std::vector<std::string> Lines() const { return {lines_.begin(), lines_.end()}; }

private:
    using Line = std::list<std::string>::iterator;
    using ConstLine = std::list<std::string>::const_iterator;

    static bool IsComment(const std::string& line);
    static bool IsHeader(const std::string& line);
    static bool EndsSection(const std::string& line);
    static std::string KeyOf(const std::string& line);
    static std::string ValueOf(const std::string& line);

    std::list<std::string> lines_;
    std::map<std::string, Line> sections_;
};

} // namespace SyncTool
