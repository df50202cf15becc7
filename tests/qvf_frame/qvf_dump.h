// Annotated dump of a QVF map file's frame: header fields, section table and, for the trees,
// the root nodes. Built on the test reader (independent of the writer).
#ifndef QVF_TEST_QVF_DUMP_H
#define QVF_TEST_QVF_DUMP_H

#include <cstdint>
#include <string>
#include <vector>

namespace qvftest {

// The dump text; false with the reader's error text appended when the file is damaged.
bool DumpQVF(const std::string& path, std::string& text);
// The same for a file's bytes; name heads the dump.
bool DumpQVFBytes(std::vector<uint8_t> bytes, const std::string& name, std::string& text);

} // namespace qvftest

#endif
