// How the TeleAtlas decoding reads one segmented-attribute field.
//
//  - the name of a field: a GDFName of its DbName reference; a field without a reference gives
//    its value text (empty language code) instead, and a field with neither gives no name;
//  - the text of a field: a GDFName of its value text with an empty language code;
//  - the stack name of a field: the reference when set, else the text.
// No name is ever built on a null DbName reference.
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DbAccess/DbAccessFDTA/AttributeAccess/AttributeResolverFDTA.h"

// False, and out untouched, when the field has neither a name reference nor a value text.
bool NameOfFieldFDTA(const DbSegAttributeField& field, GDFName& out);
GDFName TextOfFieldFDTA(const DbSegAttributeField& field);
// Appends the name of the field to a list of GDFName; nothing when the field has none.
template <class List> bool AppendNameOfFieldFDTA(const DbSegAttributeField& field, List& names)
{
    GDFName name;
    if (!NameOfFieldFDTA(field, name))
        return false;
    names.Add(name);
    return true;
}
GDFName StackNameOfFieldFDTA(const DbSegAttributeField& field);
// The attribute entry of the field's type code.
AttributeFDTA ResolveFieldFDTA(const DbSegAttributeField& field);
// The index of that entry alone (no copy of the entry).
int32_t IndexOfFieldFDTA(const DbSegAttributeField& field);
