/*
 * Holds the route-number lists that RegionalSettingsFI::IsMajorRouteNumber walks from the first
 * entry to the empty text. The header has to be included here: namespace-level constants are
 * private to their source file unless an extern declaration comes first. A list without its
 * closing "" would send the walk past the end of the array.
 */
#include "Import/RegionalSettings/RegionalSettingsFI/MajorRoutes.h"

namespace major_routes {

// Major route numbers, exact texts, ended by an empty text. Belgium, the Netherlands and
// Switzerland share A1 to A9.
const char* const kAustriaRoutes[] = {"A1", "A4", "A9", "A10", "A12", ""};
const char* const kA1ToA9Routes[] = {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", ""};
// Numbers with and without a letter are separate entries: "A1" and "1" both match, while "6"
// matches and "A6" does not.
const char* const kBulgariaRoutes[] = {"A1", "A2", "1", "2", "3", "4", "5", "6", "9", "66", ""};
// The prefix is part of the text, so "HWY-401" matches and a bare "401" does not. Test a number
// against the list before shortening it.
const char* const kCanadaRoutes[] = {"HWY-1", "HWY-401", "AUT-20", "AUT-10", ""};
const char* const kCroatiaRoutes[] = {"A1", "A3", "A4", "A6", "A7", ""};
const char* const kCzechRoutes[] = {"D1", "D2", "D5", "D8", ""};
const char* const kDenmarkRoutes[] = {"E20", "E45", ""};
const char* const kEstoniaRoutes[] = {"E20", "E67", ""};
const char* const kFinlandRoutes[] = {"E8", "E18", "E75", ""};
const char* const kFranceRoutes[] = {"E3", "E5", "E9", "E11", "E15", "E17", "E19", "E50", ""};
const char* const kGermanyRoutes[] = {"A1", "A2",  "A3",  "A4",  "A5",  "A6",  "A7",  "A8",
                                      "A9", "A10", "A11", "A12", "A19", "A20", "A24", ""};
const char* const kBritainRoutes[] = {"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9", ""};
const char* const kGreeceRoutes[] = {"E65", "E75", ""};
const char* const kHungaryRoutes[] = {"M1", "M3", "M5", "M7", ""};
const char* const kIrelandRoutes[] = {"E1", "E20", ""};
const char* const kItalyRoutes[] = {"A1", "A3", "A4", "A6", "A7", "A10", "A12", "A14", "A20", "A22", ""};
const char* const kLatviaRoutes[] = {"A1", "A2", "A7", "A8", "A9", "A13", ""};
const char* const kLithuaniaRoutes[] = {"A1", "A2", "A5", "A6", "A10", "A12", "A17", ""};
const char* const kNorwayRoutes[] = {"E6", ""};
const char* const kPolandRoutes[] = {"E40", "E30", "E28", "E77", "E75", "E67", ""};
const char* const kPortugalRoutes[] = {"E1", "E90", "E802", ""};
const char* const kSlovakRoutes[] = {"D1", ""};
const char* const kSloveniaRoutes[] = {"A1", "A2", "A3", "H1", "H3", ""};
// The hyphen counts in the comparison: "E-5" matches here and "E5" does not, the reverse of the
// French list.
const char* const kSpainRoutes[] = {"E-1", "E-5", "E-15", "E-90", ""};
const char* const kSwedenRoutes[] = {"E4", "E6", ""};
const char* const kTurkeyRoutes[] = {"E80", "E87", "E89", "E90", "E96", "O-51", "D715", "D300", ""};
// Entries keep the "I-" prefix, so "I-95" is found and the shortened "95" is not.
const char* const kUSARoutes[] = {"I-5",  "I-8",  "I-10", "I-15", "I-20", "I-25", "I-30", "I-35", "I-40",
                                  "I-45", "I-55", "I-70", "I-75", "I-80", "I-90", "I-95", ""};

} // namespace major_routes
