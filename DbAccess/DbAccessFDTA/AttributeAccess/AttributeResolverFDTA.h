// The TeleAtlas attribute codes: every segmented-attribute type code ("ON", "POST", ...) resolves
// to its attribute index, and the proxies and composite readers switch on that index alone.
//
// The indices are the positions of the codes in one fixed registration list of 206 rows. "VT" is
// listed twice (144 and 146); the later row wins, so it resolves to 146 and no code gives 144. A
// code the list does not hold resolves to the default entry (index 0, kind 0, empty code), which
// every consumer treats like "AN"; it is remembered, so the table grows by one per such code.
//
//     AttributeFDTA attribute;
//     AttributeResolverFDTA::Instance().Resolve(VyString(field.m_type.c_str()), attribute);
//     switch (attribute.m_index) { case AttributeIndexFDTA::ON: ... }
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "VyCommon/Strings/VyString.h"
#include "VyCommon/VyContainer/VyMap.h"

class AttributeFDTA {
public:
    AttributeFDTA() = default;
    AttributeFDTA(int32_t index, const VyString& code, int32_t kind) : m_code(code), m_index(index), m_kind(kind) {}
    AttributeFDTA(const AttributeFDTA&) = default;
    AttributeFDTA& operator=(const AttributeFDTA&) = default;
    virtual ~AttributeFDTA() = default;

    VyString m_code;
    int32_t m_index = 0;
    // Carried along, never read.
    VyString m_secondText;
    // Class of the code, 0 to 7 (7: the four-character codes); no consumer decides by it.
    int32_t m_kind = 0;
};

class AttributeResolverFDTA {
public:
    // The process-wide table, built on the first call.
    static AttributeResolverFDTA& Instance();

    // Copies the entry of code into out; an unlisted code is added with the default entry.
    void Resolve(const VyString& code, AttributeFDTA& out);
    // The same for a code given as 8-bit text.
    void Resolve(const char* code, AttributeFDTA& out);
    // Index of a code (Resolve, then the index).
    int32_t IndexOf(const char* code);
    // Number of codes in the table, and of those among them that the registration list holds
    // (the others were added by Resolve).
    int GetCount() const { return m_table.GetCount(); }
    int GetListedCount() const;

    AttributeResolverFDTA(const AttributeResolverFDTA&) = delete;
    AttributeResolverFDTA& operator=(const AttributeResolverFDTA&) = delete;
    virtual ~AttributeResolverFDTA();

private:
    AttributeResolverFDTA();
    // Finds or adds the association of key and overwrites its entry.
    void Register(const VyString& key, AttributeFDTA entry);

    VyMap<VyString, const VyString&, AttributeFDTA, const AttributeFDTA&> m_table;
    // Guards the table: an unlisted code adds to it, and proxies decode on several threads.
    std::mutex m_mutex;
    // The entry of every row of the registration list, by row.
    std::vector<AttributeFDTA> m_listed;
};

// The indices the TeleAtlas import switches on.
namespace AttributeIndexFDTA {
enum : int32_t {
    AN = 0,
    BN = 2,
    BT = 3,
    E9 = 4 /* "9E" */,
    LS = 11,
    RS = 12,
    F4 = 15 /* "4F" */,
    H9 = 17 /* "9H" */,
    HS = 18,
    L4 = 19 /* "4L" */,
    R4 = 20 /* "4R" */,
    LI = 21,
    RI = 22,
    IT = 23,
    LE = 25,
    RE = 26,
    IC = 27,
    ON = 29,
    PT = 32,
    D9 = 33 /* "9D" */,
    PC = 34,
    PS = 36,
    RN = 39,
    TL = 43,
    RD = 47,
    B4 = 49 /* "4B" */,
    O4 = 56 /* "4O" */,
    T6 = 57 /* "6T" */,
    E4 = 60 /* "4E" */,
    D8 = 64 /* "8D" */,
    IM = 65,
    PO = 67,
    N8 = 68 /* "8N" */,
    BX = 77,
    B6 = 85 /* "6B" */,
    W6 = 87 /* "6W" */,
    WT = 89,
    G6 = 93 /* "6G" */,
    K6 = 94 /* "6K" */,
    OC = 96,
    I6 = 105 /* "6I" */,
    G7 = 128 /* "7G" */,
    B7 = 131 /* "7B" */,
    A7 = 132 /* "7A" */,
    V7 = 134 /* "7V" */,
    I7 = 139 /* "7I" */,
    M5 = 157 /* "5M" */,
    S5 = 158 /* "5S" */,
    F9 = 161 /* "9F" */,
    G4 = 166 /* "4G" */,
    H4 = 167 /* "4H" */,
    I4 = 168 /* "4I" */,
    J4 = 169 /* "4J" */,
    K4 = 170 /* "4K" */,
    M4 = 171 /* "4M" */,
    F1 = 175 /* "1F" */,
    K1 = 180 /* "1K" */,
    L1 = 181 /* "1L" */,
    M9 = 193 /* "9M" */
};
} // namespace AttributeIndexFDTA
