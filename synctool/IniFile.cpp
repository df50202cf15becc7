/*
 * Edits INI text as a linked list of lines, with a map from header text to that header's place in
 * the list. Load feeds both through AddLine; reading or changing a value starts at the header's
 * place and walks on to the line that ends the section. List iterators stay valid while other
 * lines come and go, so the map changes only with the headers themselves. Nothing reaches the disk
 * before Save.
 */
#include "synctool/IniFile.h"

#include "synctool/FileUtils.h"
#include "synctool/SyncUi.h"
#include "synctool/TextFile.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SyncTool {

namespace {

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

} // namespace

IniFile::~IniFile()
{
    sections_.clear();
    lines_.clear();
}

bool IniFile::IsComment(const std::string& line)
{
    return (!line.empty() && (line[0] == ';' || line[0] == '#')) || line.compare(0, 2, "//") == 0;
}

// Both brackets must be present, but their place is free: "[A] x" is a header too, indexed under
// that whole text. Barring "=" keeps an entry such as "list=[1]" out.
bool IniFile::IsHeader(const std::string& line)
{
    return !IsComment(line) && line.find('=') == std::string::npos && line.find('[') != std::string::npos &&
           line.find(']') != std::string::npos;
}

// Looser than IsHeader: "[Broken" ends the section above it yet gets no place in the index.
// Comments are not recognised here, so callers must skip them first, or ";[old]" would end a
// section.
bool IniFile::EndsSection(const std::string& line)
{
    return line.find('=') == std::string::npos && line.find('[') != std::string::npos;
}

// The first "=" splits: "a=b=c" has the key "a" and the value "b=c". A line without one is its own
// key and, in ValueOf, its own value.
std::string IniFile::KeyOf(const std::string& line)
{
    const size_t eq = line.find('=');
    return TrimBlanks(eq == std::string::npos ? line : line.substr(0, eq));
}

std::string IniFile::ValueOf(const std::string& line)
{
    const size_t eq = line.find('=');
    return TrimBlanks(eq == std::string::npos ? line : line.substr(eq + 1));
}

void IniFile::AddLine(const std::string& line)
{
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty())
        return;
    lines_.push_back(trimmed);
    // A header met twice moves its index entry to the later line, where lookups then start.
    if (IsHeader(trimmed))
        sections_[trimmed] = std::prev(lines_.end());
}

bool IniFile::Load(const std::string& path)
{
    lines_.clear();
    sections_.clear();
    TextFile file;
    if (!file.Open(path, SyncFile::Mode::Read))
        return false;
    std::string line;
    bool more = true;
    while (more) {
        more = file.ReadLine(line);
        AddLine(line); // also the last line when it has no line end
    }
    file.Close();
    return true;
}

std::vector<std::string> IniFile::Sections() const
{
    std::vector<std::string> out;
    for (const auto& entry : sections_)
        out.push_back(entry.first);
    return out;
}

std::string IniFile::GetValue(const std::string& section, const std::string& key) const
{
    const auto found = sections_.find(section);
    if (found == sections_.end())
        return "";
    const std::string wanted = ToLower(key);
    for (ConstLine it = std::next(ConstLine(found->second)); it != lines_.end(); ++it) {
        if (IsComment(*it))
            continue;
        if (EndsSection(*it))
            break;
        if (ToLower(KeyOf(*it)) == wanted)
            return ValueOf(*it);
    }
    return "";
}

// Entry n of keys belongs to entry n of values. A missing section gives true with both lists
// empty; only a null pointer gives false.
bool IniFile::GetKeysAndValues(const std::string& section, std::vector<std::string>* keys,
                               std::vector<std::string>* values) const
{
    if (!keys || !values)
        return false;
    keys->clear();
    values->clear();
    const auto found = sections_.find(section);
    if (found == sections_.end())
        return true;
    for (ConstLine it = std::next(ConstLine(found->second)); it != lines_.end(); ++it) {
        if (IsComment(*it))
            continue;
        if (EndsSection(*it))
            break;
        const std::string k = KeyOf(*it);
        if (k.empty())
            continue;
        keys->push_back(k);
        values->push_back(ValueOf(*it));
    }
    return true;
}

void IniFile::SetValue(const std::string& section, const std::string& key, const std::string& value)
{
    auto found = sections_.find(section);
    if (found == sections_.end()) {
        const std::string header = TrimBlanks(section);
        // AddLine indexes the trimmed text, and only if it is a header. Any other name would not
        // be found by the second lookup, and the walk below would start from the map's end.
        if (header != section || !IsHeader(header))
            return;
        AddLine(header);
        found = sections_.find(section);
    }
    const std::string newLine = OneLine(key) + "=" + OneLine(value) + "\n";
    const std::string wanted = ToLower(TrimBlanks(OneLine(key)));
    for (Line it = std::next(found->second); it != lines_.end(); ++it) {
        if (IsComment(*it))
            continue;
        if (EndsSection(*it)) {
            // The new line goes directly before the next section's opening line, so after any
            // comments standing above that line.
            lines_.insert(it, newLine);
            return;
        }
        if (ToLower(KeyOf(*it)) == wanted) {
            *it = newLine;
            return;
        }
    }
    lines_.push_back(newLine);
}

void IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    const auto found = sections_.find(section);
    if (found == sections_.end())
        return;
    const std::string wanted = ToLower(key);
    for (Line it = std::next(found->second); it != lines_.end(); ++it) {
        if (IsComment(*it))
            continue;
        if (EndsSection(*it))
            return;
        if (ToLower(KeyOf(*it)) == wanted) {
            lines_.erase(it);
            return;
        }
    }
}

// Removes the header and its entries but keeps the comments, which then fall to whatever section
// precedes them.
void IniFile::DeleteSection(const std::string& section)
{
    const auto found = sections_.find(section);
    if (found == sections_.end())
        return;
    Line it = lines_.erase(found->second);
    sections_.erase(found);
    while (it != lines_.end()) {
        if (IsComment(*it)) {
            ++it;
            continue;
        }
        if (EndsSection(*it))
            break;
        it = lines_.erase(it);
    }
}

bool IniFile::Save(const std::string& path) const
{
    std::string text;
    size_t i = 0;
    for (const std::string& held : lines_) {
        const std::string line = TrimBlanks(held);
        // AddLine drops empty lines on loading, so these separators do not pile up over repeated
        // loads and saves.
        if (i > 0 && line.find('[') != std::string::npos)
            text += "\r\n";
        text += line + "\r\n";
        ++i;
    }
    // Written beside the target and renamed over it, so a failed write leaves the old file whole.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    bool ok = fd >= 0;
    if (ok) {
        size_t done = 0;
        // write may take fewer bytes than asked, so the loop goes on from done.
        while (ok && done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            ok = n > 0;
            done += ok ? static_cast<size_t>(n) : 0;
        }
        // fchmod and close stand before "&& ok" so that they run even after a failed write; rename
        // stands behind it and needs every step to have succeeded. mkstemp creates the file for
        // its owner alone, hence the wider mode.
        ok = ::fchmod(fd, 0644) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
        if (!ok)
            ::unlink(temp.c_str());
    }
    if (!ok)
        ShowMessageBox("Fehler beim schreiben der Ini-Datei!");
    return ok;
}

} // namespace SyncTool
