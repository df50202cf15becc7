#pragma once
// The states of the USA and the provinces and territories of Canada: upper-case names (Latin-1)
// and postal abbreviations, each table ended by a null name. Both the regional settings of the
// import and those of the GUI compiler read them.

// One row of a state table: an upper-case state or province name and its postal abbreviation.
struct RegionalStateEntry {
    const char* name; // null ends the table
    const char* abbreviation;
};

namespace state_tables {

extern const RegionalStateEntry kUSAStates[];
extern const RegionalStateEntry kCanadaStates[];

} // namespace state_tables
