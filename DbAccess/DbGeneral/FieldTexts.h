// The texts of segmented-attribute fields as the point proxies of both flavours read them.
#pragma once

#include <QString>

#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"

// The 8-bit text of the field's DbName record (empty when the record cannot be read), or the
// field's value text when it has no reference; false when it has neither.
bool FieldNameText(const DbSegAttributeField& field, QString& out);
// The digits "0" to "9" and the "+" of text, in order; everything else is dropped.
QString DigitsAndPlus(const QString& text);
