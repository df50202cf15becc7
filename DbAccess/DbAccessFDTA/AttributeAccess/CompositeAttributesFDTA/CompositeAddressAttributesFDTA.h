// The TeleAtlas composite readers of addresses and codes (protocol: CompositeAttributeFDTA.h).
//
// Reader                      starts at      takes (step)
// CompositeHNRangeFDTA        "HS"           "HS" 1, "4L" 2, "4R" 3, "RS" 4, "LS" 5, "RE" 6, "LE" 7
//                                            (each of the four starts its end house number, which
//                                            stays current until it closes), "RI" 8, "LI" 9
//                                            (appended); closes only on a field it does not take
// CompositeFirstHNRightFDTA   "RS"           its start code 1, "6I" 2 (closes); likewise
// CompositeFirstHNLeftFDTA    "LS"           the left, and the last house numbers
// CompositeLastHNRightFDTA    "RE"
// CompositeLastHNLeftFDTA     "LE"
// CompositePostalInfoFDTA     "5M" or "5S"   "5M" 2, "5S" 3 (appended; closes)
// CompositeStreetIdFDTA       "7I"           its one field at step 2 (closes)
// CompositeStreetCodeFDTA     "4O"           likewise
// CompositeRdsTmcFDTA         "RD"           "RD" 1, "6G" 2 (value text), "1L" 3; closes only on a
//                                            field it does not take
#pragma once

#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAttributeFDTA.h"
#include "DbAccess/DbGeneral/ValidInt.h"

// The shape of the four end house numbers; startIndex is the index of the start code.
class CompositeEndHouseNumberFDTA : public CompositeAttributeFDTA {
public:
    explicit CompositeEndHouseNumberFDTA(int32_t startIndex) : m_startIndex(startIndex) {}
    void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                      bool& complete) override;

    GDFName m_houseNumber;
    // "6I".
    ValidInt m_value6I;

private:
    int32_t m_startIndex;
};

class CompositeFirstHNRightFDTA : public CompositeEndHouseNumberFDTA {
public:
    CompositeFirstHNRightFDTA() : CompositeEndHouseNumberFDTA(AttributeIndexFDTA::RS) {}
};
class CompositeFirstHNLeftFDTA : public CompositeEndHouseNumberFDTA {
public:
    CompositeFirstHNLeftFDTA() : CompositeEndHouseNumberFDTA(AttributeIndexFDTA::LS) {}
};
class CompositeLastHNRightFDTA : public CompositeEndHouseNumberFDTA {
public:
    CompositeLastHNRightFDTA() : CompositeEndHouseNumberFDTA(AttributeIndexFDTA::RE) {}
};
class CompositeLastHNLeftFDTA : public CompositeEndHouseNumberFDTA {
public:
    CompositeLastHNLeftFDTA() : CompositeEndHouseNumberFDTA(AttributeIndexFDTA::LE) {}
};

class CompositeHNRangeFDTA : public CompositeAttributeFDTA {
public:
    void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                      bool& complete) override;

    // "HS", "4L" (left side), "4R" (right side).
    ValidInt m_valueHS;
    ValidInt m_valueLeft;
    ValidInt m_valueRight;
    CompositeFirstHNRightFDTA m_firstRight;
    CompositeFirstHNLeftFDTA m_firstLeft;
    CompositeLastHNRightFDTA m_lastRight;
    CompositeLastHNLeftFDTA m_lastLeft;
    // Intermediate house numbers, in stored order ("RI", "LI").
    VyArray<GDFName> m_intermediateRight;
    VyArray<GDFName> m_intermediateLeft;

protected:
    CompositeAttributeFDTA* Part(int part) override;
};

class CompositePostalInfoFDTA : public CompositeAttributeFDTA {
public:
    void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                      bool& complete) override;

    ValidInt m_unused;
    // "5M".
    GDFName m_postalCode;
    // "5S".
    VyArray<GDFName> m_subCodes;
};

// A reader of one field: its start code at step 2.
class CompositeSingleCodeFDTA : public CompositeAttributeFDTA {
public:
    CompositeSingleCodeFDTA(int32_t index, const char* source) : m_index(index), m_source(source) {}
    void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                      bool& complete) override;

    ValidInt m_unused;
    GDFName m_code;

private:
    int32_t m_index;
    const char* m_source;
};

class CompositeStreetIdFDTA : public CompositeSingleCodeFDTA {
public:
    CompositeStreetIdFDTA() : CompositeSingleCodeFDTA(AttributeIndexFDTA::I7, "CompositeStreetIdFDTA") {}
    // "7I".
    GDFName& StreetId() { return m_code; }
};

class CompositeStreetCodeFDTA : public CompositeSingleCodeFDTA {
public:
    CompositeStreetCodeFDTA() : CompositeSingleCodeFDTA(AttributeIndexFDTA::O4, "CompositeStreetCodeFDTA") {}
    // "4O".
    GDFName& StreetCode() { return m_code; }
};

class CompositeRdsTmcFDTA : public CompositeAttributeFDTA {
public:
    void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                      bool& complete) override;

    // "RD": the code text of an RDS-TMC element.
    GDFName m_reference;
    // "6G" (the value text) and whether it was seen.
    GDFName m_secondText;
    ValidInt m_value1L;
    bool m_hasSecondText = false;
};
