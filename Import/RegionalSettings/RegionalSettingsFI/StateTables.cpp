/*
 * Supplies the name and abbreviation pairs that RegionalSettingsFI::GetStateAbbreviation searches
 * from top to bottom. The search stops at the first name that matches or at the null name, so each
 * table needs its closing row and the order of the others does not affect the result as long as
 * names are unique. Including the header gives these constants external linkage, which they would
 * otherwise lack.
 */
#include "Import/RegionalSettings/RegionalSettingsFI/StateTables.h"

namespace state_tables {

// Holds the fifty states and the federal district. Names are compared whole, so "New York" gives
// "NY", while "York" or a name that is already shortened, such as "NY", finds nothing.
const RegionalStateEntry kUSAStates[] = {
    {"ALABAMA", "AL"},        {"ALASKA", "AK"},         {"ARIZONA", "AZ"},
    {"ARKANSAS", "AR"},       {"CALIFORNIA", "CA"},     {"COLORADO", "CO"},
    {"CONNECTICUT", "CT"},    {"DELAWARE", "DE"},       {"DISTRICT OF COLUMBIA", "DC"},
    {"FLORIDA", "FL"},        {"GEORGIA", "GA"},        {"HAWAII", "HI"},
    {"IDAHO", "ID"},          {"ILLINOIS", "IL"},       {"INDIANA", "IN"},
    {"IOWA", "IA"},           {"KANSAS", "KS"},         {"KENTUCKY", "KY"},
    {"LOUISIANA", "LA"},      {"MAINE", "ME"},          {"MARYLAND", "MD"},
    {"MASSACHUSETTS", "MA"},  {"MICHIGAN", "MI"},       {"MINNESOTA", "MN"},
    {"MISSISSIPPI", "MS"},    {"MISSOURI", "MO"},       {"MONTANA", "MT"},
    {"NEBRASKA", "NE"},       {"NEVADA", "NV"},         {"NEW HAMPSHIRE", "NH"},
    {"NEW JERSEY", "NJ"},     {"NEW MEXICO", "NM"},     {"NEW YORK", "NY"},
    {"NORTH CAROLINA", "NC"}, {"NORTH DAKOTA", "ND"},   {"OHIO", "OH"},
    {"OKLAHOMA", "OK"},       {"OREGON", "OR"},         {"PENNSYLVANIA", "PA"},
    {"RHODE ISLAND", "RI"},   {"SOUTH CAROLINA", "SC"}, {"SOUTH DAKOTA", "SD"},
    {"TENNESSEE", "TN"},      {"TEXAS", "TX"},          {"UTAH", "UT"},
    {"VERMONT", "VT"},        {"VIRGINIA", "VA"},       {"WASHINGTON", "WA"},
    {"WEST VIRGINIA", "WV"},  {"WISCONSIN", "WI"},      {"WYOMING", "WY"},
    {nullptr, nullptr}};
// Long forms are needed in full: "Yukon Territory" gives "YT", but "Yukon" alone does not match.
// The Quebec name is split into two literals because B, E and C are hexadecimal digits, and a hex
// escape takes in every such digit that follows it; joined up, \xC9 would swallow "BEC". The byte
// C9 is the Latin-1 capital E with acute accent, so the searched name has to be Latin-1 too, as
// GetStateAbbreviation makes it.
const RegionalStateEntry kCanadaStates[] = {{"ALBERTA", "AB"},
                                            {"BRITISH COLUMBIA", "BC"},
                                            {"MANITOBA", "MB"},
                                            {"NEW BRUNSWICK", "NB"},
                                            {"NEWFOUNDLAND AND LABRADOR", "NL"},
                                            {"NORTHWEST TERRITORIES", "NT"},
                                            {"NOVA SCOTIA", "NS"},
                                            {"NUNAVUT", "NU"},
                                            {"ONTARIO", "ON"},
                                            {"PRINCE EDWARD ISLAND", "PE"},
                                            {"QU\xC9"
                                             "BEC",
                                             "QC"},
                                            {"SASKATCHEWAN", "SK"},
                                            {"YUKON TERRITORY", "YT"},
                                            {nullptr, nullptr}};

} // namespace state_tables
