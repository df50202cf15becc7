#pragma once
// GDFName: a name of a GDF feature as the import handles it.
//
// A name is built either from a DbName reference (the texts are read from the GDF database on
// demand, see Resolve) or from a text, a language code and an extra value. The extra value is
// compared together with the texts; every name made by the GDF helpers carries 0.
//
//     GDFName a(nameRef);                 // by reference, not loaded yet
//     const char* t = a.GetText();        // loads the DbName record once
//     GDFName b("9162000", "");           // a code or a name known as text
//
// A name is valid when its text is not empty or it was built from a reference.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/dbException.h"
#include "VyCommon/MrString.h"

class DbName;

class GDFName {
public:
    // Empty text, empty language code, extra value 0 (a loaded text name).
    GDFName();
    explicit GDFName(const dbReference<DbName>& nameRef);
    GDFName(const MrString& text, const MrString& languageCode, uint32_t extraValue = 0);
    GDFName(const char* text, const char* languageCode, uint32_t extraValue = 0);
    GDFName(const GDFName& other);
    GDFName& operator=(const GDFName& other);
    ~GDFName();

    // Loads the texts of a by-reference name that is not loaded yet (each text is replaced only
    // when it differs); marks the name loaded. Returns the name. A reference that names no row of
    // the GDF database's names throws MissingName's error: the feature would lose its name.
    GDFName& Resolve();
    // The bad-data error of a name reference that names no row (the file named first).
    static dbException MissingName(const dbReference<DbName>& ref);

    // Resolve, then the 8-bit texts.
    const char* GetText();
    const char* GetLanguageCode();
    std::string GetTextString() { return GetText(); }

    // The DbName reference; asking a name that was not built from one is an assertion failure.
    dbReference<DbName> GetNameRef() const;

    // Both by reference: the references are compared. Otherwise text, language code and extra
    // value as they stand, without loading anything.
    bool IsEqual(const GDFName& other) const;
    // Resolves both, then compares text, language code and extra value.
    bool IsEqualResolved(GDFName& other);
    bool IsValid() const;

    bool IsLoaded() const { return m_loaded; }
    bool IsByReference() const { return m_byReference; }
    uint32_t GetExtraValue() const { return m_extraValue; }
    // The texts as they stand (no loading).
    const MrString& Text() const { return m_text; }
    const MrString& LanguageCode() const { return m_languageCode; }

private:
    MrString m_text;
    MrString m_languageCode;
    dbReference<DbName> m_nameRef;
    bool m_loaded;
    bool m_byReference;
    uint32_t m_extraValue;
};
