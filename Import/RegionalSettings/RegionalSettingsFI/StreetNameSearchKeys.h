// Search keys of street and place names.
//
// NormaliseStreetName turns one name into the keys under which the address export indexes it:
// the upper-cased name with punctuation made blank and, per country, one leading street-type
// word removed (or, in the USA and Australia, number and street words shortened); every tail of
// it that starts after a run of blanks (tails shorter than 3 characters and the country's stop
// words left out); and for each key its spelling variants (number words spelled out in North
// America, umlauts transliterated, accents folded), each variant before its key and only when it
// differs from it. Duplicates are kept.
//
//     VyArray<VyString> keys;
//     NormaliseStreetName(39, "Via Roma", 0, keys);     // keys: "ROMA"; answers 1
//
// Texts are 8-bit Latin-1.
#pragma once

#include <cstdint>

#include "Import/RegionalSettings/RegionalSettingsFI/CountrySettingsFI.h"
#include "VyCommon/Strings/VyString.h"
#include "VyCommon/VyContainer/VyArray.h"

// Empties result, then fills it. Answers the number of keys the whole name contributed (1 to 4).
// With saintFlag 0 the number variants of North America also spell a word "ST" out as "SAINT".
int NormaliseStreetName(uint32_t countryCode, const char* name, int saintFlag, VyArray<VyString>& result);

// Replaces every blank-delimited word a of text by b (a word at the start followed by a blank
// and one at the end preceded by a blank count too). A text not longer than a stays as it is.
void ReplaceWord(VyString& text, const char* a, const char* b);

// Appends the street-type words of one language, in list order.
void AppendStreetTypeWords(StreetTypeList list, VyArray<VyString>& words);
