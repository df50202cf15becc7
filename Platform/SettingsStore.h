// File-backed settings store: the registry of the program.
//
// One text file holds keys (sections) and named values, both case-insensitive:
//
//     [Software\Tolvane\Tracer]
//     TRACE_LEVEL07=dword:15          ; decimal or 0x-hex, 32-bit unsigned
//     MailDomain=sz:example.org       ; a string value (rest of the line, bytes as written)
//
// Lines starting with ';' or '#' are comments. The file is named by the environment variable
// QVF_SETTINGS_FILE; without it, ~/.config/qvfcreator/settings.ini ($XDG_CONFIG_HOME honoured).
// A missing file, key or value simply means "not there": callers use their default. A value line
// of neither type (no "dword:" or "sz:", or "dword:" without a 32-bit number) is no value either;
// the store remembers its text, so that a caller can refuse it (UnreadableValue). A save writes
// such lines back as they were, and the comments and other lines that give no value too: each at
// the end of the key it stood in (those before the first key at the top), so that nothing a person
// wrote into the file is lost when the program saves it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class SettingsStore {
public:
    enum class ValueType { None, Dword, String };

    // The process-wide store, loaded from DefaultPath() on first use.
    static SettingsStore& Instance();
    // Path from QVF_SETTINGS_FILE or the user's configuration folder.
    static std::string DefaultPath();

    explicit SettingsStore(std::string filePath);

    // True and the value when it exists with that type; false otherwise (value untouched).
    bool QueryDword(std::string_view key, std::string_view name, uint32_t& value) const;
    bool QueryString(std::string_view key, std::string_view name, std::string& value) const;
    ValueType QueryType(std::string_view key, std::string_view name) const;
    bool KeyExists(std::string_view key) const;
    // The keys directly below key (its sub-keys, names as first written) and the values of key
    // (names as first written), both in name order, case ignored. A key that only has keys
    // below it lists them too, as in the registry, where every key's parents exist.
    std::vector<std::string> SubKeyNames(std::string_view key) const;
    std::vector<std::string> ValueNames(std::string_view key) const;

    // The text after '=' of the last line of the file that gives the value without a readable
    // type (see above), unless a readable line or a change came after it; false when there is none.
    bool UnreadableValue(std::string_view key, std::string_view name, std::string& text) const;
    // The names of such values of key (as written, in name order, case ignored).
    std::vector<std::string> UnreadableNames(std::string_view key) const;
    uint32_t GetDword(std::string_view key, std::string_view name, uint32_t defaultValue) const;
    std::string GetString(std::string_view key, std::string_view name, const std::string& defaultValue) const;

    // Changes in memory; Save() replaces the file whole (creating its folder), or returns false
    // and leaves it as it was (always when the file could not be read, see ReadError).
    void SetDword(std::string_view key, std::string_view name, uint32_t value);
    void SetString(std::string_view key, std::string_view name, std::string_view value);
    bool Remove(std::string_view key, std::string_view name);
    bool Save() const;

    // Why the file, which is there, could not be read, as words that follow its name ("is a
    // folder", "cannot be read: Permission denied"); empty when it was read or is missing. Its
    // values are then all missing.
    std::string ReadError() const;

    // Re-reads the file (after a test changed it or the path).
    void Reload();
    void SetFilePath(std::string filePath); // and reload
    std::string FilePath() const;

private:
    struct Value {
        ValueType type = ValueType::None;
        uint32_t dword = 0;
        std::string text;
        std::string name; // as first written
    };
    struct Key {
        std::string name;                    // as first written
        std::map<std::string, Value> values; // by lower-cased name
        // Value lines without a readable type, by lower-cased name: the name as written and the
        // text after '='.
        std::map<std::string, std::pair<std::string, std::string>> unreadable;
        // Comments and lines that give no value, as written (blanks at the ends taken off).
        std::vector<std::string> otherLines;
    };
    static std::string Fold(std::string_view s);
    // The key (case ignored), null when missing. Caller holds m_mutex.
    const Key* KeyOf(std::string_view key) const;
    const Value* Find(std::string_view key, std::string_view name) const;
    // The value slot, made (with key and name as given) when missing. Caller holds m_mutex.
    Value& Slot(std::string_view key, std::string_view name);
    void LoadLocked();

    mutable std::mutex m_mutex;
    std::string m_path;
    std::map<std::string, Key> m_keys; // by lower-cased key
    std::vector<std::string> m_leadingLines; // comments and other lines before the first key
    std::string m_readError;
};
