/*
 * Holds typed settings in memory, grouped by key, and mirrors them to an ini-like text file. The
 * constructor, Reload and SetFilePath parse the file through LoadLocked; queries and setters then
 * work on memory alone until Save writes the whole store back. Lookups compare folded names, while
 * the spelling as written is kept for output. Comments and lines that cannot be understood are
 * carried along and written back. The helpers LoadLocked, KeyOf, Find and Slot rely on their
 * caller holding m_mutex.
 */
#include "Platform/SettingsStore.h"

#include "Platform/LocalFiles.h"
#include "Platform/TargetPath.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Also strips '\r', since the file is read in binary mode and lines ending in CRLF keep theirs.
// Text made only of blanks comes back empty.
std::string Trim(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

// Accepts a decimal number or one with 0x in front, and changes out only on success. The base is
// chosen here rather than by strtoull, which would read a leading zero as octal: "010" is 10.
bool ParseDword(const std::string& text, uint32_t& out)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    const int base = (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 16 : 10;
    errno = 0;
    const unsigned long long v = strtoull(begin, &end, base);
    // strtoull stops at the first odd character and accepts a minus sign by wrapping, so both are
    // checked here: "12abc" fails on *end, "-1" on the sign and "4294967296" on the range. A bare
    // "0x" is read in base 10, stops at the x and fails too.
    if (errno != 0 || end == begin || *end != '\0' || v > 0xFFFFFFFFull || text[0] == '-')
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

} // namespace

// The store is built on the first call, so the environment variables that choose the file have to
// be set before then.
SettingsStore& SettingsStore::Instance()
{
    static SettingsStore store(DefaultPath());
    return store;
}

// An empty variable counts as unset. With only HOME=/srv/x set, the answer is
// "/srv/x/.config/qvfcreator/settings.ini".
std::string SettingsStore::DefaultPath()
{
    if (const char* env = getenv("QVF_SETTINGS_FILE"); env && *env)
        return env;
    std::string base;
    if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = ".";
    return base + "/qvfcreator/settings.ini";
}

SettingsStore::SettingsStore(std::string filePath) : m_path(std::move(filePath))
{
    std::lock_guard<std::mutex> lock(m_mutex);
    LoadLocked();
}

// Makes names comparable regardless of case and of slash direction: "Software/Paths" becomes
// "software\paths". Each character maps to one character, so positions stay the same, which
// SubKeyNames depends on. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
std::string SettingsStore::Fold(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c == '/')
            c = '\\';
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

void SettingsStore::LoadLocked()
{
    // Everything goes first, so nothing from the previous file survives a reload. Clearing
    // m_readError also lets Save work again after an earlier failed read.
    m_keys.clear();
    m_leadingLines.clear();
    m_readError.clear();
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0)
        return; // no file: every value missing
    // Opening a folder for reading can succeed on Linux and fail only at the first read, so it is
    // ruled out beforehand.
    if (S_ISDIR(st.st_mode)) {
        m_readError = "is a folder";
        return;
    }
    errno = 0;
    std::ifstream in(m_path, std::ios::binary);
    if (!in) {
        m_readError = std::string("cannot be read: ") + (errno != 0 ? std::strerror(errno) : "it does not open");
        return;
    }
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty())
            continue;
        // Lines before the first section belong to the file, later ones to the section they stand
        // in, so Save can put them back in the same section.
        std::vector<std::string>& other = current ? current->otherLines : m_leadingLines;
        if (t[0] == ';' || t[0] == '#') {
            other.push_back(t);
            continue;
        }
        if (t.front() == '[' && t.back() == ']') {
            std::string name = Trim(std::string_view(t).substr(1, t.size() - 2));
            // A section that appears twice, even in different case, is merged into one key with
            // the first spelling.
            Key& k = m_keys[Fold(name)];
            if (k.name.empty())
                k.name = name;
            current = &k;
            continue;
        }
        const size_t eq = t.find('=');
        if (!current || eq == std::string::npos) {
            other.push_back(t);
            continue;
        }
        // Only the first '=' separates, so "a=sz:x=y" holds the text "x=y". Blanks before the type
        // tag are skipped, while those directly after "sz:" belong to the text.
        std::string name = Trim(std::string_view(t).substr(0, eq));
        std::string rest = std::string(std::string_view(t).substr(eq + 1));
        size_t p = 0;
        while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t'))
            ++p;
        rest.erase(0, p);
        Value v;
        v.name = name;
        // A malformed number such as "dword:12abc" also fails the "sz:" test and so ends up among
        // the unreadable lines with its raw text.
        if (rest.compare(0, 6, "dword:") == 0 && ParseDword(Trim(std::string_view(rest).substr(6)), v.dword)) {
            v.type = ValueType::Dword;
        } else if (rest.compare(0, 3, "sz:") == 0) {
            v.type = ValueType::String;
            v.text = rest.substr(3);
        } else {
            current->unreadable[Fold(name)] = {name, rest};
            continue;
        }
        // A readable line supersedes an earlier unreadable one of the same name, and the last of
        // several readable ones wins. In the reverse order both are kept; Save writes unreadable
        // lines after the values, so a reload gives the same state.
        current->unreadable.erase(Fold(name));
        current->values[Fold(name)] = v;
    }
    // getline ends the loop at the end of the file and on a read error alike; bad() tells them
    // apart. The values read so far can still be queried, but Save refuses to write.
    if (in.bad())
        m_readError = "cannot be read to its end";
}

std::string SettingsStore::ReadError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_readError;
}

// The pointer leads into m_keys, so it may be used only while the lock is held: a reload clears
// the map.
const SettingsStore::Key* SettingsStore::KeyOf(std::string_view key) const
{
    auto k = m_keys.find(Fold(key));
    return k == m_keys.end() ? nullptr : &k->second;
}

const SettingsStore::Value* SettingsStore::Find(std::string_view key, std::string_view name) const
{
    const Key* k = KeyOf(key);
    if (k == nullptr)
        return nullptr;
    auto v = k->values.find(Fold(name));
    return v == k->values.end() ? nullptr : &v->second;
}

// There is no conversion between types: a string "5" answers false here. value is left untouched
// then.
bool SettingsStore::QueryDword(std::string_view key, std::string_view name, uint32_t& value) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Value* v = Find(key, name);
    if (!v || v->type != ValueType::Dword)
        return false;
    value = v->dword;
    return true;
}

bool SettingsStore::QueryString(std::string_view key, std::string_view name, std::string& value) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Value* v = Find(key, name);
    if (!v || v->type != ValueType::String)
        return false;
    value = v->text;
    return true;
}

// None covers both a missing value and one whose line could not be read; UnreadableValue tells the
// two apart.
SettingsStore::ValueType SettingsStore::QueryType(std::string_view key, std::string_view name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Value* v = Find(key, name);
    return v ? v->type : ValueType::None;
}

bool SettingsStore::KeyExists(std::string_view key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keys.count(Fold(key)) != 0;
}

// Lists direct children only, each once, in folded order. For "a", the keys "a\b\c" and "a\b\d"
// both yield "b", even when no section "a\b" exists.
std::vector<std::string> SettingsStore::SubKeyNames(std::string_view key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string prefix = Fold(key) + "\\";
    std::map<std::string, std::string> children; // by folded name
    // The keys are sorted, so those sharing the prefix lie together: the scan starts at the first
    // one and stops at the first that differs.
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end(); ++it) {
        const std::string& folded = it->first;
        if (folded.compare(0, prefix.size(), prefix) != 0)
            break;
        const size_t end = folded.find('\\', prefix.size());
        const size_t length = (end == std::string::npos ? folded.size() : end) - prefix.size();
        // Two separators in a row, or one at the end, would give a child without a name.
        if (length == 0)
            continue;
        // Folding keeps every character's place, so the written name has the child at the same spot.
        children.emplace(folded.substr(prefix.size(), length), it->second.name.substr(prefix.size(), length));
    }
    std::vector<std::string> names;
    for (const auto& [folded, name] : children)
        names.push_back(name);
    return names;
}

std::vector<std::string> SettingsStore::ValueNames(std::string_view key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    if (const Key* k = KeyOf(key))
        for (const auto& [folded, value] : k->values)
            names.push_back(value.name);
    return names;
}

// Gives the raw text after the '=', without leading blanks, so a caller can report what stood in
// the file.
bool SettingsStore::UnreadableValue(std::string_view key, std::string_view name, std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Key* k = KeyOf(key);
    if (k == nullptr)
        return false;
    auto u = k->unreadable.find(Fold(name));
    if (u == k->unreadable.end())
        return false;
    text = u->second.second;
    return true;
}

std::vector<std::string> SettingsStore::UnreadableNames(std::string_view key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    if (const Key* k = KeyOf(key))
        for (const auto& [folded, line] : k->unreadable)
            names.push_back(line.first);
    return names;
}

// The default also applies when the value exists with another type.
uint32_t SettingsStore::GetDword(std::string_view key, std::string_view name, uint32_t defaultValue) const
{
    uint32_t v = defaultValue;
    return QueryDword(key, name, v) ? v : defaultValue;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view name, const std::string& defaultValue) const
{
    std::string v;
    return QueryString(key, name, v) ? v : defaultValue;
}

// Finds or creates the key and the value, keeping the spelling of those already there. The caller
// has to fill in type and content before releasing the lock.
SettingsStore::Value& SettingsStore::Slot(std::string_view key, std::string_view name)
{
    Key& k = m_keys[Fold(key)];
    if (k.name.empty())
        k.name = std::string(key);
    k.unreadable.erase(Fold(name)); // the value is set now
    Value& v = k.values[Fold(name)];
    if (v.name.empty())
        v.name = std::string(name);
    return v;
}

void SettingsStore::SetDword(std::string_view key, std::string_view name, uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Value& v = Slot(key, name);
    v.type = ValueType::Dword;
    v.dword = value;
    // The field of the other type is reset, so no old text lingers when a string becomes a number.
    v.text.clear();
}

void SettingsStore::SetString(std::string_view key, std::string_view name, std::string_view value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Value& v = Slot(key, name);
    v.type = ValueType::String;
    v.dword = 0;
    // One line per value: line breaks cannot be stored.
    v.text.clear();
    for (char c : value)
        v.text += (c == '\n' || c == '\r') ? ' ' : c;
}

// An unreadable line of that name is dropped as well, but the answer is true only when a readable
// value was removed. The key itself stays, even when empty, so KeyExists still finds it.
bool SettingsStore::Remove(std::string_view key, std::string_view name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto k = m_keys.find(Fold(key));
    if (k == m_keys.end())
        return false;
    k->second.unreadable.erase(Fold(name));
    return k->second.values.erase(Fold(name)) != 0;
}

bool SettingsStore::Save() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A file that is there but was not read would lose every setting it holds.
    if (!m_readError.empty())
        return false;
    std::ostringstream out;
    for (const std::string& line : m_leadingLines)
        out << line << '\n';
    // Loading skips blank lines, so these separators do not pile up from one save to the next.
    if (!m_leadingLines.empty())
        out << '\n';
    for (const auto& [folded, key] : m_keys) {
        out << '[' << key.name << "]\n";
        // Numbers are written in decimal, so "dword:0x10" comes back as "dword:16".
        for (const auto& [vf, v] : key.values) {
            if (v.type == ValueType::Dword)
                out << v.name << "=dword:" << v.dword << '\n';
            else if (v.type == ValueType::String)
                out << v.name << "=sz:" << v.text << '\n';
        }
        for (const auto& [uf, line] : key.unreadable)
            out << line.first << '=' << line.second << '\n';
        for (const std::string& line : key.otherLines)
            out << line << '\n';
        out << '\n';
    }
    // The file is replaced whole: a full disk or a crash while writing leaves the settings as
    // they were. A link is written through (the file it names is replaced, the link stays); a
    // file that is no regular file (a device) is written directly. The file keeps its permissions.
    std::error_code ec;
    std::string resolved, reason;
    // When the path cannot be resolved, it is used as given.
    const std::filesystem::path p(TargetPath::Resolve(m_path, resolved, reason) ? resolved : m_path);
    // The error code is not looked at: if the folder is still missing, creating the temporary file
    // fails and Save answers false.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    unsigned mode = 0644;
    struct stat st {};
    // The mask drops the file type bits: 0100600 becomes 0600. A file that does not exist yet gets
    // 0644.
    if (::stat(p.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    return LocalFiles::WriteAtomically(p.string(), out.str(), mode);
}

// Changes that were not saved are lost, since the memory is rebuilt from the file.
void SettingsStore::Reload()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    LoadLocked();
}

// Switches to another file and loads it; unsaved changes are dropped and the previous file is left
// as it is.
void SettingsStore::SetFilePath(std::string filePath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = std::move(filePath);
    LoadLocked();
}

std::string SettingsStore::FilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}
