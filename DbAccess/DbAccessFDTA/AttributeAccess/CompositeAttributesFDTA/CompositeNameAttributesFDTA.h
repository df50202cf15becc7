// The TeleAtlas composite readers of names and route numbers (protocol: CompositeAttributeFDTA.h).
//
// Reader                         starts at    takes (step)
// CompositeOfficialNameFDTA      "ON"         "ON" 2, "7G" 3 (its route directional), "7V" 3 (stack),
//                                             "7A" 4 (closes)
// CompositeAlternateNameFDTA     "AN"/other   "AN" and every unlisted code 2, "7B" 3 (closes)
// CompositeRouteNumberInfoFDTA   "RN"         "RN" 1, "6W" 2 (type), "7G" 3, "7V" 3 (stack),
//                                             "1K" 4 (closes)
// CompositeRouteDirectionalFDTA  "7G"         one "7G" (step 2, while it has no direction); closes
// CompositeRouteNumberConnectingInfoFDTA
//                                "RN"/"6W"/"6K" "RN" 1 (stack), "6W" 1 (its route number info's
//                                             type), "6K" 2 (appended)
// CompositeDestinationInfoFDTA   "4J"         "4J" 1, "4K" 2, "4M" 3, "RN" 4 (its route number
//                                             info, kept current until it closes), "4G", "4E",
//                                             "4I", "4H", "9D", "6T" 4, "6K" 5 (closes)
// Any other field closes a reader without being consumed.
#pragma once

#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAttributeFDTA.h"
#include "DbAccess/DbGeneral/ValidInt.h"

class CompositeRouteDirectionalFDTA : public CompositeAttributeFDTA {
public:
    void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                      bool& complete) override;

    ValidInt m_unused;
    ValidInt m_direction;
};

class CompositeOfficialNameFDTA : public CompositeAttributeFDTA {
public:
    CompositeOfficialNameFDTA() { m_value7A.m_value = 1; }
    void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                      bool& complete) override;

    ValidInt m_unused;
    GDFName m_name;
    CompositeRouteDirectionalFDTA m_routeDirectional;
    // "7A"; starts as 1, not valid.
    ValidInt m_value7A;

protected:
    CompositeAttributeFDTA* Part(int) override { return &m_routeDirectional; }
};

class CompositeAlternateNameFDTA : public CompositeAttributeFDTA {
public:
    void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                      bool& complete) override;

    ValidInt m_unused;
    GDFName m_name;
    // "7B".
    ValidInt m_value7B;
};

class CompositeRouteNumberInfoFDTA : public CompositeAttributeFDTA {
public:
    void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                      bool& complete) override;

    GDFName m_routeNumber;
    // "6W"; a route number info becomes a route number only with a valid type.
    ValidInt m_routeNumberType;
    CompositeRouteDirectionalFDTA m_routeDirectional;
    ValidInt m_value1K;

protected:
    CompositeAttributeFDTA* Part(int) override { return &m_routeDirectional; }
};

class CompositeRouteNumberConnectingInfoFDTA : public CompositeAttributeFDTA {
public:
    void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                      bool& complete) override;

    // One per "6K" field.
    VyArray<ValidInt> m_values;
    CompositeRouteNumberInfoFDTA m_routeNumberInfo;

protected:
    CompositeAttributeFDTA* Part(int) override { return &m_routeNumberInfo; }
};

class CompositeDestinationInfoFDTA : public CompositeAttributeFDTA {
public:
    void AddAttribute(const DbSegAttributeField& field, AttributeStackFDTA& stack, bool& consumed,
                      bool& complete) override;

    ValidInt m_value4J;
    ValidInt m_value4K;
    ValidInt m_value4M;
    CompositeRouteNumberInfoFDTA m_routeNumberInfo;
    GDFName m_name4G;
    GDFName m_name4E;
    GDFName m_name4I;
    ValidInt m_value4H;
    GDFName m_name9D;
    GDFName m_name6T;
    ValidInt m_value6K;

protected:
    CompositeAttributeFDTA* Part(int) override { return &m_routeNumberInfo; }
};
