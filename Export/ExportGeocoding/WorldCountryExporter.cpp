/*
 * Builds the record of one country as bytes and reads most of it back. A fixed part, filled by
 * position, holds codes, flags, rectangle and index sections; behind it come the TMC table, the
 * state indexes, three word lists and the names. The variable parts are appended one after the
 * other, so the order of the steps is the layout. Any failure returns false with a reason and may
 * leave the output partly filled.
 */
#include "Export/ExportGeocoding/WorldCountryExporter.h"

#include <cstring>

#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"

namespace {

bool FailWorld(std::string& reason, const std::string& text)
{
    reason = text;
    return false;
}

bool PutWorldSection(uint8_t* dest, const QVFSection& s, const char* what, std::string& reason)
{
    // Checked before writing so that an oversized section is reported with its own reason.
    if (s.m_length > QVFSection::kMaxLength)
        return FailWorld(reason, std::string(what) + ": a length above 65,535");
    if (!s.Write(dest))
        return FailWorld(reason, std::string(what) + ": the section does not read back");
    return true;
}

// Words as zero-ended texts and a closing zero; false for a word holding a zero byte.
bool PutWords(const VyArray<VyString>& words, std::vector<uint8_t>& out, std::string& reason)
{
    for (int i = 0; i < words.GetSize(); ++i) {
        const char* w = words[i].c_str();
        const size_t n = std::strlen(w);
        // An empty word would be a lone zero byte, which is the end mark of the list, and would
        // cut off the words after it.
        if (n == 0)
            return FailWorld(reason, "an empty word in a word list");
        out.insert(out.end(), w, w + n);
        out.push_back(0);
    }
    // The words AB and C give 41 42 00 43 00 00 in hex; an empty list is a single zero.
    out.push_back(0);
    return true;
}

} // namespace

bool WorldCountryExporter::Export(const std::vector<uint8_t>& tmcTable, const int32_t rect[4],
                                  std::vector<uint8_t>& out, std::string& reason)
{
    if (!Load(reason))
        return false;
    const DbCountry& country = m_country.m_country;
    out.assign(OnBCountryRecord::kFixedSize, 0);
    out[18] = m_code.m_countryCodeTMC;
    out[19] = m_code.m_id;
    // The unit has only bit 0 of the flags byte; a 2 would run into the bits of 0x06 set next to
    // it.
    if (country.m_speedLimitUnit > 1)
        return FailWorld(reason,
                         "speed limit unit " + std::to_string(country.m_speedLimitUnit) + " is neither 0 nor 1");
    // Unit 1 with built-up areas as cities gives 0x17, before the states flag.
    uint8_t flags = uint8_t(country.m_speedLimitUnit | 0x06 | (country.m_builtUpAreCities ? 0x10 : 0));
    // Depends on the same condition as the state block appended below, so flag and block must stay
    // in step.
    if (!m_states.empty())
        flags |= OnBCountryRecord::kStates;
    out[24] = flags;
    const RegionalSettingsFI& settings = RegionalSettingsManagerFI::Instance().GetSettings(m_code.m_iso3.c_str());
    const uint8_t language = settings.GetDefaultLanguage();
    out[25] = language == 0 ? 0 : RegionalSettingsManagerFI::GetOnBLanguageCode(language, m_code.m_id);
    for (int i = 0; i < 4; ++i)
        BitMaskAccessor::SetI32(out.data() + OnBCountryRecord::kRectPos + 4 * i, rect[i]);
    BitMaskAccessor::SetU32(out.data() + OnBCountryRecord::kHeightPos, m_height);
    BitMaskAccessor::SetU32(out.data() + OnBCountryRecord::kRootPos, m_root);
    if (!PutWorldSection(out.data() + OnBCountryRecord::kCityIndexPos, m_cityIndex, "city-name index", reason) ||
        !PutWorldSection(out.data() + OnBCountryRecord::kZipIndexPos, m_zipIndex, "zip index", reason) ||
        !PutWorldSection(out.data() + OnBCountryRecord::kFurtherPos, m_further, "further section", reason))
        return false;

    // Byte 1 of the table holds the number of 13-byte rows: a table of 28 bytes must have 2 there.
    // The size test comes first because size - 2 is unsigned and would wrap for a shorter table.
    if (tmcTable.size() < 2 || (tmcTable.size() - 2) % 13 != 0 || tmcTable[1] != (tmcTable.size() - 2) / 13)
        return FailWorld(reason,
                         "the TMC table of " + std::to_string(tmcTable.size()) + " bytes is not of 2 + 13 n bytes");
    out.insert(out.end(), tmcTable.begin(), tmcTable.end());
    out.push_back(0);
    out.push_back(0);
    if (!m_states.empty()) {
        // All abbreviations come first, zero-ended and closed by another zero, then all sections.
        // The two loops run in the same order, which is what ties a section to its abbreviation.
        for (const auto& [abbreviation, section] : m_states) {
            if (abbreviation.empty() || abbreviation.find('\0') != std::string::npos)
                return FailWorld(reason, "a state abbreviation that is empty or holds a zero byte");
            out.insert(out.end(), abbreviation.begin(), abbreviation.end());
            out.push_back(0);
        }
        out.push_back(0);
        for (const auto& [abbreviation, section] : m_states) {
            // The vector grows before the address is taken, since growing may move its buffer.
            out.resize(out.size() + QVFSection::kStoredSize, 0);
            if (!PutWorldSection(out.data() + out.size() - QVFSection::kStoredSize, section, "state index", reason))
                return false;
        }
    }
    VyArray<VyString> lists[3];
    settings.AddStreetWordsA(lists[0]);
    settings.AddStreetTypeWords(lists[1]);
    settings.AddStreetWordsB(lists[2]);
    // Kept as an offset, because a pointer would not survive the appends that follow.
    const size_t wordsAt = out.size();
    for (const auto& words : lists)
        if (!PutWords(words, out, reason))
            return false;
    const size_t namesAt = out.size();
    const bool multi = m_flags.m_multiLanguage != 0;
    if (!WriteNames(out, multi, reason))
        return false;

    // Read back.
    if (!VerifyNames(out.data() + namesAt, uint32_t(out.size() - namesAt), multi, reason))
        return false;
    // Walks the stored bytes in step with the lists that were written: each word moves on by its
    // length plus one, then the closing zero of the list must be met exactly.
    size_t at = wordsAt;
    for (const auto& words : lists) {
        for (int i = 0; i < words.GetSize(); ++i) {
            const char* stored = reinterpret_cast<const char*>(out.data() + at);
            if (std::strcmp(stored, words[i].c_str()) != 0)
                return FailWorld(reason, std::string("the word \"") + words[i].c_str() + "\" reads back wrong");
            at += std::strlen(stored) + 1;
        }
        if (out[at] != 0)
            return FailWorld(reason, "a word list does not end where it should");
        ++at;
    }
    int32_t back[4];
    OnBCountryRecord::GetRect(out.data(), back);
    for (int i = 0; i < 4; ++i)
        if (back[i] != rect[i])
            return FailWorld(reason, "the rectangle reads back wrong");
    if (BitMaskAccessor::GetU32(out.data() + OnBCountryRecord::kHeightPos) != m_height ||
        BitMaskAccessor::GetU32(out.data() + OnBCountryRecord::kRootPos) != m_root)
        return FailWorld(reason, "the cluster index reads back wrong");
    // Only bit 0 of the flags byte is compared with the unit, as the other bits carry separate
    // flags.
    if (out[18] != m_code.m_countryCodeTMC || out[19] != m_code.m_id || (out[24] & 1) != country.m_speedLimitUnit)
        return FailWorld(reason, "the codes read back wrong");
    if (!m_cityIndex.Verify(out.data() + OnBCountryRecord::kCityIndexPos) ||
        !m_zipIndex.Verify(out.data() + OnBCountryRecord::kZipIndexPos) ||
        !m_further.Verify(out.data() + OnBCountryRecord::kFurtherPos))
        return FailWorld(reason, "the index sections read back wrong");
    return true;
}
