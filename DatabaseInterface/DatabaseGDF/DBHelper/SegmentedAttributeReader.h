#pragma once
// Readers of the fields of GDF segmented attributes (see DBHelper::ReadSegmentedAttributes).
//
// A reader accepts a field when the field's m_type equals its type code byte for byte, and then
// takes the value it is made for:
//     SegmentedAttributeReaderInt  codes("OC");             // m_valueInt into codes.GetValues()
//     SegmentedAttributeReaderText texts("XY", names);      // m_valueString as a GDFName
//     SegmentedAttributeReaderName officials("ON", 0, names); // m_name as a by-reference GDFName

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbSegAttributeField;

class SegmentedAttributeReader {
public:
    explicit SegmentedAttributeReader(const char* typeCode) : m_typeCode(typeCode != nullptr ? typeCode : "") {}
    virtual ~SegmentedAttributeReader() = default;

    virtual void Read(const DbSegAttributeField& field) = 0;

    const std::string& GetTypeCode() const { return m_typeCode; }
    bool Accepts(const DbSegAttributeField& field) const;

private:
    std::string m_typeCode;
};

class SegmentedAttributeReaderInt : public SegmentedAttributeReader {
public:
    explicit SegmentedAttributeReaderInt(const char* typeCode) : SegmentedAttributeReader(typeCode) {}
    void Read(const DbSegAttributeField& field) override;
    const VyArrayExtL<int32_t>& GetValues() const { return m_values; }
    VyArrayExtL<int32_t>& GetValues() { return m_values; }

private:
    VyArrayExtL<int32_t> m_values;
};

class SegmentedAttributeReaderText : public SegmentedAttributeReader {
public:
    SegmentedAttributeReaderText(const char* typeCode, VyArrayExtL<GDFName>& out)
        : SegmentedAttributeReader(typeCode), m_out(out)
    {
    }
    void Read(const DbSegAttributeField& field) override;

protected:
    VyArrayExtL<GDFName>& m_out;
};

class SegmentedAttributeReaderName : public SegmentedAttributeReaderText {
public:
    SegmentedAttributeReaderName(const char* typeCode, int /*unused*/, VyArrayExtL<GDFName>& out)
        : SegmentedAttributeReaderText(typeCode, out)
    {
    }
    void Read(const DbSegAttributeField& field) override;
};
