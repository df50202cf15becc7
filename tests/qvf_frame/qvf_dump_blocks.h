// What the block dumps of qvf_dump share: the line formatter, the quoting of stored texts, the
// names of routing elements, and the dump function of each block. A new block adds its function
// here, a file of its own and its line in the table of qvf_dump.cpp.
#ifndef QVF_TEST_QVF_DUMP_BLOCKS_H
#define QVF_TEST_QVF_DUMP_BLOCKS_H

#include <cstdint>
#include <string>

#include "qvf_file_reader.h"

namespace qvftest {

// Appends one formatted line.
void DumpLine(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A stored 8-bit text in double quotes, its bytes taken as Latin-1 and shown as UTF-8; quote,
// backslash and control characters as \", \\ and \xNN.
std::string Quoted(const std::string& stored);
// A routing cluster id (layer << 21 | number) as "layer:number".
std::string ClusterName(uint32_t clusterId);
// An edge or node id (cluster id << 8 | index) as "layer:number.index".
std::string ElementName(uint32_t elementId);

bool DumpPois(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error);
bool DumpRouting(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error);
bool DumpRoadNames(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error);
bool DumpMapDrawing(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error);
bool DumpGeocoding(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error);
bool DumpTmc(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error);
bool DumpSummary(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error);

} // namespace qvftest

#endif
