#pragma once
// The major route numbers of each country, exact texts, each list ended by an empty text. Both the
// regional settings of the import and those of the GUI compiler read them.

namespace major_routes {

extern const char* const kAustriaRoutes[];
extern const char* const kA1ToA9Routes[];
extern const char* const kBulgariaRoutes[];
extern const char* const kCanadaRoutes[];
extern const char* const kCroatiaRoutes[];
extern const char* const kCzechRoutes[];
extern const char* const kDenmarkRoutes[];
extern const char* const kEstoniaRoutes[];
extern const char* const kFinlandRoutes[];
extern const char* const kFranceRoutes[];
extern const char* const kGermanyRoutes[];
extern const char* const kBritainRoutes[];
extern const char* const kGreeceRoutes[];
extern const char* const kHungaryRoutes[];
extern const char* const kIrelandRoutes[];
extern const char* const kItalyRoutes[];
extern const char* const kLatviaRoutes[];
extern const char* const kLithuaniaRoutes[];
extern const char* const kNorwayRoutes[];
extern const char* const kPolandRoutes[];
extern const char* const kPortugalRoutes[];
extern const char* const kSlovakRoutes[];
extern const char* const kSloveniaRoutes[];
extern const char* const kSpainRoutes[];
extern const char* const kSwedenRoutes[];
extern const char* const kTurkeyRoutes[];
extern const char* const kUSARoutes[];

} // namespace major_routes
