/*
 * Turns a street name into search keys by upper-casing it, blanking its punctuation and cutting it
 * into tails at the blanks. The country code is first translated into a set of rules, and these
 * steer the later steps: shortening words or dropping a leading street type, leaving out stop
 * words, and spelling numbers out. Tails and whole text go through one shared key step, which puts
 * the spelling variants in front of the key they come from. The order of steps matters, because
 * the word tables hold upper-case words and a word is recognised by the blanks around it.
 */
#include "Import/RegionalSettings/RegionalSettingsFI/StreetNameSearchKeys.h"

#include <cstring>
#include <string>

namespace {

// Lists end with a null entry.
const char* const kItalianTypes[] = {"PIAZETTA", "VICOLO", "LOCALIT\xC1", "VIALE",  "VIA",
                                     "PIAZZALE", "PIAZZA", "CORSO",       "STRADA", nullptr};
// Some literals are split after a hex escape, as in "PLA\xC7" "A". Without the split the compiler
// would read the A as a further hex digit of the escape. Keep the comma off the first half, since
// a comma there would make two words out of one.
const char* const kSpanishTypes[] = {"AVENIDA",
                                     "AVINGUDA",
                                     "CAMINO",
                                     "CAM\xCD",
                                     "CALLE",
                                     "CARRER",
                                     "CARRETERA",
                                     "PAS",
                                     "PASAJE",
                                     "PASEO",
                                     "PASSATGE",
                                     "PASSEIG",
                                     "PLA\xC7"
                                     "A",
                                     "PLAZA",
                                     "RAMBLA",
                                     "RIERA",
                                     "RONDA",
                                     "RUA",
                                     "TRAVES\xCD"
                                     "A",
                                     "TRAVESSERA",
                                     "TRAVESSIA",
                                     "V\xCD"
                                     "A",
                                     "VIA",
                                     nullptr};
const char* const kFrenchTypes[] = {"RUE",
                                    "IMPASSE",
                                    "CHEMIN",
                                    "AVENUE",
                                    "BOULEVARD",
                                    "ALL\xC9"
                                    "E",
                                    "PLACE",
                                    "ROUTE",
                                    nullptr};
const char* const kPortugueseTypes[] = {"RUA",
                                        "AVENIDA",
                                        "ESTRADA",
                                        "QUADRA",
                                        "VIADUTO",
                                        "PRA\xC7"
                                        "A",
                                        "TRAVESSA",
                                        "ALAMEDA",
                                        "BECO",
                                        "RODOVIA",
                                        nullptr};

// Umlauts are written out here, as in "MUENCHEN", and the comparison is with the key itself, not
// with its variants. A tail "M\xDCNCHEN" therefore passes the stop check, and its transliterated
// variant "MUENCHEN" is added to the keys as well.
const char* const kGermanStops[] = {
    "ALLEE",       "ALT",     "AUF",       "BAD",    "BEI",  "BERG",      "BRUECKE",  "BUCH",       "BUCHOLZ",
    "CHAUSSEE",    "DAM",     "DEM",       "DEN",    "DER",  "GROSS",     "HAUSEN",   "HOF",        "KLEIN",
    "LANDSTRASSE", "MAIN",    "MUENCHEN",  "NIEDER", "NEU",  "NEUENDORF", "NEUHOF",   "NEUKIRCHEN", "NEUSTADT",
    "RIED",        "OBER",    "OBERNDORF", "PLATZ",  "RING", "SANKT",     "SIEDLUNG", "STEIG",      "STEINBACH",
    "STRASE",      "STRASSE", "WALD",      "VON",    "WEG",  "ZEILE",     "ZUM",      nullptr};
// Used together with the German list, for codes 41 and 43.
const char* const kAustrianStops[] = {"GASSE", "BUNDESTRASSE", nullptr};
// A stop word bars the tail that equals it, not longer tails that begin with it. From "X SUR
// LOIRE" the tail "SUR LOIRE" becomes a key while "LOIRE" is left out.
const char* const kFrenchStops[] = {"DES", "DIT", "JEAN", "SAINT", "SUR", "LOIRE", nullptr};
// "VIA" is also a leading street type. Here it catches the word at the end of a name, where the
// removal of leading types does not look.
const char* const kItalianStops[] = {"CARLO", "DEL",   "DELA",   "DELE", "EST",    "FRANCESCO", "GIOVANI", "GIUSEPE",
                                     "OVEST", "PIANO", "PIETRO", "SAN",  "SPARSE", "SPERONE",   "VIA",     nullptr};
// An entry may hold several words, because the whole tail is compared. "TRENT INDUSTRIAL ESTATE"
// yields neither "INDUSTRIAL ESTATE" nor "ESTATE", just the full name.
const char* const kBritishStops[] = {"STREET",
                                     "ROAD",
                                     "AVENUE",
                                     "DRIVE",
                                     "CLOSE",
                                     "COURT",
                                     "TERRACE",
                                     "WAY",
                                     "PLACE",
                                     "GROVE",
                                     "CRESCENT",
                                     "SQUARE",
                                     "HILL",
                                     "PARK",
                                     "LANE",
                                     "ESTATE",
                                     "INDUSTRIAL ESTATE",
                                     "GREEN",
                                     "GATE",
                                     "HOUSE",
                                     "WALK",
                                     "GARDENS",
                                     "BRIDGE",
                                     "VIEW",
                                     "MOUNT",
                                     "RISE",
                                     "CROFT",
                                     "MEWS",
                                     "YARD",
                                     "GARTH",
                                     nullptr};
// The entries with a direction are needed because a tail runs to the end of the name. "MAIN ST E"
// has the tail "ST E", which "ST" alone would not stop. The short forms fit the text left by the
// whole-text replacement, while "EAST" to "SOUTH" are not shortened there and so are listed in
// full.
const char* const kNorthAmericanStops[] = {"ST",   "ST E", "ST W",  "ST S",  "ST N",  "RD",    "RD E", "RD W", "RD S",
                                           "RD N", "AVE",  "AVE E", "AVE W", "AVE S", "AVE N", "DR",   "DR E", "DR S",
                                           "DR W", "DR N", "CT",    "FT",    "HTS",   "HLS",   "TWP",  "PL",   "LN",
                                           "CIR",  "GLN",  "COM",   "WAY",   "BLVD",  "TRL",   "HWY",  "FWY",  "TER",
                                           "PKY",  "EAST", "WEST",  "NORTH", "SOUTH", "CITY",  nullptr};

// One replacement, from the first word to the second. A table of pairs ends with an entry whose
// from is null, which is where ReplacePairs stops; a table without it would be read past its end.
struct WordPair {
    const char* from;
    const char* to;
};

// Spelled form -> short form, on the whole text (USA, Australia).
const WordPair kWholeTextNumbers[] = {{"FIRST", "1ST"},
                                      {"SECOND", "2ND"},
                                      {"THIRD", "3RD"},
                                      {"FOURTH", "4TH"},
                                      {"FIFTH", "5TH"},
                                      {"SIXTH", "6TH"},
                                      {"SEVENTH", "7TH"},
                                      {"EIGHTH", "8TH"},
                                      {"NINTH", "9TH"},
                                      {"TENTH", "10TH"},
                                      {"ELEVENTH", "11TH"},
                                      {"TWELFTH", "12TH"},
                                      {"THIRTEENTH", "13TH"},
                                      {"FOURTEENTH", "14TH"},
                                      {"FIFTEENTH", "15TH"},
                                      {"SIXTEENTH", "16TH"},
                                      {"SEVENTEENTH", "17TH"},
                                      {"EIGHTEENTH", "18TH"},
                                      {"NINETEENTH", "19TH"},
                                      {"TWENTIETH", "20TH"},
                                      {"ONE", "1"},
                                      {"TWO", "2"},
                                      {"THREE", "3"},
                                      {"FOUR", "4"},
                                      {"FIVE", "5"},
                                      {"SIX", "6"},
                                      {"SEVEN", "7"},
                                      {"EIGHT", "8"},
                                      {"NINE", "9"},
                                      {"TEN", "10"},
                                      {"ELEVEN", "11"},
                                      {"TWELVE", "12"},
                                      {"THIRTEEN", "13"},
                                      {"FOURTEEN", "14"},
                                      {"FIFTEEN", "15"},
                                      {"SIXTEEN", "16"},
                                      {"SEVENTEEN", "17"},
                                      {"EIGHTEEN", "18"},
                                      {"NINETEEN", "19"},
                                      {"TWENTY", "20"},
                                      {"ROAD", "RD"},
                                      {"DRIVE", "DR"},
                                      {"COURT", "CT"},
                                      {"AVENUE", "AVE"},
                                      {"LANE", "LN"},
                                      {"STREET", "ST"},
                                      {nullptr, nullptr}};

// Short form -> spelled form, the number variant of a key (USA, Canada, Australia).
const WordPair kVariantNumbers[] = {{"1ST", "FIRST"},
                                    {"2ND", "SECOND"},
                                    {"3RD", "THIRD"},
                                    {"4TH", "FOURTH"},
                                    {"5TH", "FIFTH"},
                                    {"6TH", "SIXTH"},
                                    {"7TH", "SEVENTH"},
                                    {"8TH", "EIGHTH"},
                                    {"9TH", "NINTH"},
                                    {"10TH", "TENTH"},
                                    {"11TH", "ELEVENTH"},
                                    {"12TH", "TWELFTH"},
                                    {"13TH", "THIRTEENTH"},
                                    {"14TH", "FOURTEENTH"},
                                    {"15TH", "FIFTEENTH"},
                                    {"16TH", "SIXTEENTH"},
                                    {"17TH", "SEVENTEENTH"},
                                    {"18TH", "EIGHTEENTH"},
                                    {"19TH", "NINETEENTH"},
                                    {"20TH", "TWENTIETH"},
                                    {"30TH", "THIRTIETH"},
                                    {"40TH", "FOURTIETH"},
                                    {"50TH", "FIFTIETH"},
                                    {"60TH", "SIXTIETH"},
                                    {"70TH", "SEVENTIETH"},
                                    {"80TH", "EIGHTIETH"},
                                    {"90TH", "NINETIETH"},
                                    {"100TH", "HUNDREDTH"},
                                    {"1", "ONE"},
                                    {"2", "TWO"},
                                    {"3", "THREE"},
                                    {"4", "FOUR"},
                                    {"5", "FIVE"},
                                    {"6", "SIX"},
                                    {"7", "SEVEN"},
                                    {"8", "EIGHT"},
                                    {"9", "NINE"},
                                    {"10", "TEN"},
                                    {"11", "ELEVEN"},
                                    {"12", "TWELVE"},
                                    {"13", "THIRTEEN"},
                                    {"14", "FOURTEEN"},
                                    {"15", "FIFTEEN"},
                                    {"16", "SIXTEEN"},
                                    {"17", "SEVENTEEN"},
                                    {"18", "EIGHTEEN"},
                                    {"19", "NINETEEN"},
                                    {"20", "TWENTY"},
                                    {"30", "THIRTY"},
                                    {"40", "FOURTY"},
                                    {"50", "FIFTY"},
                                    {"60", "SIXTY"},
                                    {"70", "SEVENTY"},
                                    {"80", "EIGHTY"},
                                    {"90", "NINETY"},
                                    {"100", "HUNDRED"},
                                    {nullptr, nullptr}};

// The 34 characters that become blanks.
const char kPunctuation[] = "-_()/\\.,;:!?\xB4`'\"\xA7$%&=*+~#|<>[]{}^\xB0";

// Gives the null-ended word list of a language, or null when there is none. Callers test the list
// pointer as well as the entry, so a null result simply means no words. The lists are static and
// must not be freed.
const char* const* TypeWords(StreetTypeList list)
{
    switch (list) {
    case StreetTypeList::Italian:
        return kItalianTypes;
    case StreetTypeList::Spanish:
        return kSpanishTypes;
    case StreetTypeList::French:
        return kFrenchTypes;
    case StreetTypeList::Portuguese:
        return kPortugueseTypes;
    // None leaves the switch and shares the null result with values that have no case.
    case StreetTypeList::None:
        break;
    }
    return nullptr;
}

// What a country does with a name.
struct CountryRules {
    // Unused slots are null and get skipped. Three is the most a country uses so far (code 41), so
    // a fourth list needs a larger array.
    const char* const* stops[3];    // stop-word lists, null-ended
    StreetTypeList leadingTypes[2]; // leading street-type words removed, tried in this order
    bool wholeTextNumbers;          // shorten number and street words on the whole text
    bool numberVariants;            // spell numbers out in the variants
};

// Maps a country code to its rules. A code without a case gets no stop words, no number handling
// and no removal of street types, but its names are still cut into tails and given accent
// variants.
CountryRules RulesOf(uint32_t country)
{
    // The empty braces zero all members, so each case sets just what differs. Without them the
    // unused list pointers would be indeterminate and IsStopWord would follow them.
    CountryRules r{};
    switch (country) {
    case 32:
    case 33:
        r.stops[0] = kFrenchStops;
        r.leadingTypes[0] = StreetTypeList::French;
        break;
    case 39:
        r.stops[0] = kItalianStops;
        r.leadingTypes[0] = StreetTypeList::Italian;
        break;
    // The one case that fills all the stop-word slots and both leading types.
    case 41:
        r.stops[0] = kGermanStops;
        r.stops[1] = kAustrianStops;
        r.stops[2] = kItalianStops;
        r.leadingTypes[0] = StreetTypeList::Italian;
        r.leadingTypes[1] = StreetTypeList::French;
        break;
    case 43:
        r.stops[0] = kGermanStops;
        r.stops[1] = kAustrianStops;
        break;
    case 44:
    case 53:
        r.stops[0] = kBritishStops;
        break;
    case 49:
        r.stops[0] = kGermanStops;
        break;
    case 100:
    case 210:
        r.stops[0] = kNorthAmericanStops;
        // Leading types stay unset here: NormaliseStreetName does not look at them when the
        // whole-text replacement is on.
        r.wholeTextNumbers = true;
        r.numberVariants = true;
        break;
    // Unlike 100 and 210, the text itself is not shortened, so "STREET" stays as written and a
    // leading French type can be removed. Numbers are still spelled out in the variants.
    case 200:
        r.stops[0] = kNorthAmericanStops;
        r.leadingTypes[0] = StreetTypeList::French;
        r.numberVariants = true;
        break;
    case 10:
    case 34:
    case 50:
        r.leadingTypes[0] = StreetTypeList::Spanish;
        break;
    case 93:
        r.leadingTypes[0] = StreetTypeList::French;
        break;
    case 51:
    case 202:
        r.leadingTypes[0] = StreetTypeList::Portuguese;
        break;
    default:
        break;
    }
    return r;
}

// Replaces a where it stands between blanks or the ends of the text. Thus "5" is replaced in "5
// OAK" but not in "5TH OAK" or "15 OAK".
void ReplaceWordIn(std::string& text, const std::string& a, const std::string& b)
{
    // An empty a would be found at every position. The length test also means that a text
    // consisting of just the word is left alone: "FIRST" stays "FIRST", while "FIRST AVE" becomes
    // "1ST AVE".
    if (a.empty() || text.size() <= a.size())
        return;
    size_t pos = 0;
    while ((pos = text.find(a, pos)) != std::string::npos) {
        const bool blankBefore = pos == 0 || text[pos - 1] == ' ';
        const size_t end = pos + a.size();
        const bool blankAfter = end == text.size() || text[end] == ' ';
        if (blankBefore && blankAfter) {
            text.replace(pos, a.size(), b);
            // Continues behind the inserted text, so a b that contains a is not replaced again.
            // The blank after the word is not skipped, so it can serve as the blank before the
            // next one: with 5 to FIVE, "5 5" becomes "FIVE FIVE".
            pos += b.size();
        } else {
            // Moves on by one character, since the same place would otherwise be found for ever.
            ++pos;
        }
    }
}

// Applies the pairs one after the other, each to the text the earlier ones left. No result in the
// two tables here is the source word of a later pair, so their order does not change the outcome.
void ReplacePairs(std::string& text, const WordPair* pairs, bool saint)
{
    for (const WordPair* p = pairs; p->from; ++p)
        ReplaceWordIn(text, p->from, p->to);
    // The saint step comes last and needs "ST" as a word of its own, so "ST JAMES" becomes "SAINT
    // JAMES" while the end of "1ST" is untouched.
    if (saint)
        ReplaceWordIn(text, "ST", "SAINT");
}

// True if the whole key equals an entry of one of the country's lists. The comparison is exact,
// including the number of blanks inside the key.
bool IsStopWord(const CountryRules& rules, const std::string& key)
{
    for (const char* const* list : rules.stops) {
        for (const char* const* w = list; w && *w; ++w) {
            if (key == *w)
                return true;
        }
    }
    return false;
}

// Removes one leading word of the list followed by a blank, and the blanks after it.
void RemoveLeadingType(std::string& text, StreetTypeList list)
{
    // The order of the words has no influence on the match. A blank must follow the word, so "VIA"
    // does not match the start of "VIALE ROMA".
    for (const char* const* w = TypeWords(list); w && *w; ++w) {
        const size_t n = strlen(*w);
        // The size test comes first, so that text[n] is a real character and a name that is
        // nothing but "VIA" is kept. A text that begins with a blank does not match, because the
        // word has to stand at position 0.
        if (text.size() > n && text.compare(0, n, *w) == 0 && text[n] == ' ') {
            size_t end = n;
            while (end < text.size() && text[end] == ' ')
                ++end;
            // Taking the blanks along leaves the next word at position 0, where a second list can
            // match it. If nothing but blanks followed the word, the text is now empty.
            text.erase(0, end);
            return;
        }
    }
}

// Writes umlauts and related letters as letter pairs: "M\xDCNCHEN" gives "MUENCHEN". Capital codes
// are handled, besides 0xDF, so the key must be upper-cased before; other characters pass
// unchanged.
std::string Transliterate(const std::string& key)
{
    std::string out;
    for (char c : key) {
        // The cast matters where char is signed: 0xC4 would then be a negative value and match
        // none of the cases.
        switch (static_cast<unsigned char>(c)) {
        case 0xC4:
        case 0xC6:
            out += "AE";
            break;
        case 0xD6:
        case 0xD8:
            out += "OE";
            break;
        case 0xDC:
            out += "UE";
            break;
        case 0xC5:
            out += 'A';
            break;
        case 0xDF:
            out += "SS";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Reduces an accented capital to its base letter, so "M\xDCNCHEN" gives "MUNCHEN" where
// Transliterate gives "MUENCHEN". The two agree on 0xDF and 0xC5, so a key whose special letters
// are just these gets the same variant twice.
std::string Fold(const std::string& key)
{
    std::string out;
    for (char c : key) {
        switch (static_cast<unsigned char>(c)) {
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC4:
        case 0xC5:
        case 0xC6:
            out += 'A';
            break;
        case 0xC7:
            out += 'C';
            break;
        case 0xC8:
        case 0xC9:
        case 0xCA:
        case 0xCB:
            out += 'E';
            break;
        case 0xCC:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            out += 'I';
            break;
        case 0xD1:
            out += 'N';
            break;
        case 0xD2:
        case 0xD3:
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD8:
            out += 'O';
            break;
        case 0xD9:
        case 0xDA:
        case 0xDB:
        case 0xDC:
            out += 'U';
            break;
        case 0xDF:
            out += "SS";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

// The key rule: appends the variants and the key; answers how many entries it appended.
int AddKey(const CountryRules& rules, const std::string& key, bool final, bool saint, VyArray<VyString>& result)
{
    // The length and stop-word tests apply to tails. The whole name is exempt, so even a very
    // short, empty or stop-word name gets a key. The length counts bytes, which in Latin-1 are
    // characters.
    if (!final && (key.size() < 3 || IsStopWord(rules, key)))
        return 0;
    // Room for the number variant and the two accent variants. A further kind of variant needs a
    // larger array.
    std::string variants[3];
    int used = 0;
    if (rules.numberVariants) {
        variants[used] = key;
        ReplacePairs(variants[used++], kVariantNumbers, saint);
    }
    // Both accent variants start from the key, not from the number variant, so the changes are not
    // combined. With number variants on, "1 \xC9GLISE" gives "ONE \xC9GLISE" and "1 EGLISE", then
    // the key itself, and the answer is 3. Transliterate leaves 0xC9 alone, so its result equals
    // the key and is dropped.
    variants[used++] = Transliterate(key);
    variants[used++] = Fold(key);
    int added = 0;
    for (int i = 0; i < used; ++i) {
        if (variants[i] != key) {
            result.Add(VyString(variants[i].c_str()));
            ++added;
        }
    }
    result.Add(VyString(key.c_str()));
    return added + 1;
}

} // namespace

// Works on a copy and assigns it back. A null a changes nothing; a null b removes the word but
// leaves the blanks on both sides of it.
void ReplaceWord(VyString& text, const char* a, const char* b)
{
    std::string s = text.c_str();
    ReplaceWordIn(s, a ? a : "", b ? b : "");
    text = s.c_str();
}

// Adds to what words already holds. A list without words adds nothing.
void AppendStreetTypeWords(StreetTypeList list, VyArray<VyString>& words)
{
    for (const char* const* w = TypeWords(list); w && *w; ++w)
        words.Add(VyString(*w));
}

// Runs the steps in a fixed order: clean the characters, shorten or strip words, add the tails
// from longest to shortest, then add the whole text. For code 100, "Fifth Avenue" becomes "5TH
// AVE"; its tail "AVE" is a stop word, so result holds "FIFTH AVE" and "5TH AVE" and the answer is
// 2.
int NormaliseStreetName(uint32_t countryCode, const char* name, int saintFlag, VyArray<VyString>& result)
{
    result.RemoveAll();
    const CountryRules rules = RulesOf(countryCode);
    // The flag is inverted: 0 switches the saint replacement on.
    const bool saint = saintFlag == 0;

    std::string text = name ? name : "";
    for (char& c : text) {
        c = UpperLatin1(c);
        // strchr also finds the terminating zero of the list, so a zero character has to be ruled
        // out first.
        if (c != '\0' && strchr(kPunctuation, c) != nullptr)
            c = ' ';
    }
    // A country gets one of the two treatments. The replacement runs before the tails are cut, so
    // they carry the short forms too.
    if (rules.wholeTextNumbers) {
        ReplacePairs(text, kWholeTextNumbers, false);
    } else {
        // Both lists are applied, so up to two words can go: with code 41, "VIA RUE BASSE" loses
        // "VIA" to the first list and "RUE" to the second, leaving "BASSE".
        for (StreetTypeList list : rules.leadingTypes)
            RemoveLeadingType(text, list);
    }
    // Finds each run of blanks and makes a key of what follows it. With code 39, "Via della Croce,
    // 5" has become "DELLA CROCE  5" by now; the tail "CROCE  5" is added and "5" is too short.
    // Blanks inside a key are not merged.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ')
            continue;
        while (i < text.size() && text[i] == ' ')
            ++i;
        // Blanks at the end of the text start no tail. Blanks at its beginning do, so the name
        // without them becomes a key of its own.
        if (i < text.size())
            AddKey(rules, text.substr(i), false, saint, result);
    }
    // The answer counts just the entries of the whole name, which are the last ones in result; the
    // counts of the tails are dropped above.
    return AddKey(rules, text, true, saint, result);
}
