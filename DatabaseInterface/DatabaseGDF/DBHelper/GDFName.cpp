// Names of GDF features.

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"

#include <cstring>

#include "DatabaseInterface/DatabaseGDF/DbName.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Tailor/AssertionHandler.h"

namespace {
// Keeps a name either as given text or as a reference to a DbName row that is read on first
// demand. Resolve does the reading, and GetText, GetLanguageCode and IsEqualResolved go through
// it, while IsEqual, IsValid and copying use the state as it stands. Loading sets m_loaded but
// leaves m_byReference true, so a name remembers its origin.
const char* Narrow(const MrString& s)
{
    const char* t = s.GetNarrow();
    return t != nullptr ? t : "";
}

bool SameText(const MrString& a, const MrString& b)
{
    return a.GetLength() == b.GetLength() && std::strcmp(Narrow(a), Narrow(b)) == 0;
}
} // namespace

// Counts as loaded because there is no row to read.
GDFName::GDFName() : m_loaded(true), m_byReference(false), m_extraValue(0) {}

GDFName::GDFName(const dbReference<DbName>& nameRef)
    : m_nameRef(nameRef), m_loaded(false), m_byReference(true), m_extraValue(0)
{
}

GDFName::GDFName(const MrString& text, const MrString& languageCode, uint32_t extraValue)
    : m_text(MrString::Narrow, text), m_languageCode(MrString::Narrow, languageCode), m_loaded(true),
      m_byReference(false), m_extraValue(extraValue)
{
}

GDFName::GDFName(const char* text, const char* languageCode, uint32_t extraValue)
    : m_text(text != nullptr ? text : ""), m_languageCode(languageCode != nullptr ? languageCode : ""), m_loaded(true),
      m_byReference(false), m_extraValue(extraValue)
{
}

// Copying loads nothing: a copy of an unread name is itself unread and does its own lookup later.
GDFName::GDFName(const GDFName& other)
    : m_text(other.m_text), m_languageCode(other.m_languageCode), m_nameRef(other.m_nameRef), m_loaded(other.m_loaded),
      m_byReference(other.m_byReference), m_extraValue(other.m_extraValue)
{
}

GDFName& GDFName::operator=(const GDFName& other)
{
    if (this != &other) {
        m_text = other.m_text;
        m_languageCode = other.m_languageCode;
        m_nameRef = other.m_nameRef;
        m_loaded = other.m_loaded;
        m_byReference = other.m_byReference;
        m_extraValue = other.m_extraValue;
    }
    return *this;
}

GDFName::~GDFName() = default;

// Builds the error and leaves the throwing to the caller. The file name is put in front only when
// a database is bound and its name is not empty.
dbException GDFName::MissingName(const dbReference<DbName>& ref)
{
    const ProDatabase* gdf = DbName::GetDatabase();
    const uint32_t id = uint32_t(ref.getOid());
    const std::string cause = "the name reference " + std::to_string(id) + " names no row of " + DbName::DbTableName();
    const std::string file = gdf != nullptr ? gdf->fileName() : std::string();
    dbException e(dbException::BadValue, (file.empty() ? std::string() : file + ": ") + cause, int(id));
    e.At(DbName::DbTableName(), id).Because(cause);
    return e;
}

GDFName& GDFName::Resolve()
{
    // A null reference is not an error: the name keeps its empty texts and stays marked as not
    // loaded.
    if (m_byReference && !m_loaded && !m_nameRef.isNull()) {
        DbName name;
        // Throws before any member has changed, so a later call tries the lookup again.
        if (!load(m_nameRef, name))
            throw MissingName(m_nameRef);
        if (std::strcmp(Narrow(m_text), name.m_text.c_str()) != 0)
            m_text = MrString(name.m_text.c_str());
        if (std::strcmp(Narrow(m_languageCode), name.m_languageCode.c_str()) != 0)
            m_languageCode = MrString(name.m_languageCode.c_str());
        m_loaded = true;
    }
    return *this;
}

const char* GDFName::GetText()
{
    Resolve();
    return Narrow(m_text);
}

const char* GDFName::GetLanguageCode()
{
    Resolve();
    return Narrow(m_languageCode);
}

dbReference<DbName> GDFName::GetNameRef() const
{
    if (!m_byReference)
        AssertionFailed("GDFName", 101);
    return m_nameRef;
}

bool GDFName::IsEqual(const GDFName& other) const
{
    // Two references to different rows are unequal even if their texts match. An unread reference
    // compared with a text name takes part with empty texts, so it differs from "A" even when its
    // row says "A"; IsEqualResolved would find them equal.
    if (m_byReference && other.m_byReference)
        return m_nameRef == other.m_nameRef;
    return SameText(m_text, other.m_text) && SameText(m_languageCode, other.m_languageCode) &&
           m_extraValue == other.m_extraValue;
}

bool GDFName::IsEqualResolved(GDFName& other)
{
    Resolve();
    other.Resolve();
    return SameText(m_text, other.m_text) && SameText(m_languageCode, other.m_languageCode) &&
           m_extraValue == other.m_extraValue;
}

bool GDFName::IsValid() const
{
    // A name built from a reference is valid even before loading, when its text is still empty.
    return !m_text.IsEmpty() || m_byReference;
}
