/*
 * Turns segmented-attribute fields into Qt strings and reduces strings to digits and plus signs.
 */
#include "DbAccess/DbGeneral/FieldTexts.h"

#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/DatabaseGDF/DbName.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

bool FieldNameText(const DbSegAttributeField& field, QString& out)
{
    // A set reference decides alone: if its record cannot be loaded the call throws, and the value
    // text is not tried.
    if (!field.m_name.isNull()) {
        DbName name;
        if (!load(field.m_name, name))
            throw GDFName::MissingName(field.m_name);
        out = QString::fromLatin1(name.m_text.c_str());
        return true;
    }
    // On false, out keeps its old content.
    if (field.m_valueString.empty())
        return false;
    out = QString::fromLatin1(field.m_valueString.c_str());
    return true;
}

QString DigitsAndPlus(const QString& text)
{
    QString out;
    for (QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+'))
            out.append(c);
    return out;
}
