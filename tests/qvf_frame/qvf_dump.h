// Annotated dump of a QVF map file: header fields, section table and the trees' root nodes, then,
// on request, the records of its blocks (each block by a switch and a function of its own, see
// DumpBlocks), one record a line as stable text that two dumps can be compared with `diff`.
// Built on the tests' readers (written from the file layout, independent of the writer).
#ifndef QVF_TEST_QVF_DUMP_H
#define QVF_TEST_QVF_DUMP_H

#include <cstdint>
#include <string>
#include <vector>

#include "qvf_file_reader.h"

namespace qvftest {

// Exit statuses of the dump tool.
constexpr int kDumpOk = 0;      // everything asked for was shown
constexpr int kDumpDamaged = 1; // a block's records cannot be read: the text ends before them
constexpr int kDumpRefused = 2; // not a map file the tool reads (or a wrong command line): nothing decoded
constexpr int kDumpUnwritten = 3; // standard output did not take the text (a full disk, a closed pipe)

// A block of the map file shown beside the frame.
struct DumpBlock {
    const char* option;      // the switch that asks for it, e.g. "--pois"
    const char* description; // its line of the usage text
    // Appends the block's lines; false with a message when its records cannot be read.
    bool (*dump)(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error);
};
// Every block the dump knows, in the order it shows them.
const std::vector<DumpBlock>& DumpBlocks();
// The block of a switch, or null.
const DumpBlock* FindDumpBlock(const std::string& option);

// The map file form the dump reads.
constexpr uint32_t kDumpFormatVersion = 36;
constexpr uint32_t kDumpHeaderSize = 492;
constexpr uint32_t kDumpSectionTableSize = 236;

// Why the reader's bytes cannot be read as a map file of format version 36, checked before any
// record is decoded: the header's start, format version and sizes; that the section table, every
// part header and section table point at, and every record the routing and POI B-trees list lie
// inside the file. Empty when they can be read.
std::string RefusalReason(QVFFileReader& r);

// The dump of one file with the given blocks: frame first, then each block. On a status other
// than kDumpOk, error says why, naming the file.
int DumpMapFile(const std::string& path, const std::vector<const DumpBlock*>& blocks, std::string& text,
                std::string& error);
int DumpMapBytes(std::vector<uint8_t> bytes, const std::string& name, const std::vector<const DumpBlock*>& blocks,
                 std::string& text, std::string& error);

// The frame alone; false with the reader's error text appended when the file is damaged.
bool DumpQVF(const std::string& path, std::string& text);
// The same for a file's bytes; name heads the dump.
bool DumpQVFBytes(std::vector<uint8_t> bytes, const std::string& name, std::string& text);

} // namespace qvftest

#endif
