// Compress into the map file: the stored bytes go to the file's output stream.
#include "Export/Common/CompressionSupport.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "VyCommon/File.h"

namespace CompressionSupport {

namespace {

// Lets the file overload of Compress run through the sink overload. It borrows the File pointer
// and never closes or frees it.
class FileSink : public BlockSink {
public:
    explicit FileSink(File* file) : m_file(file) {}
    uint32_t Write(const uint8_t* bytes, uint32_t count) override
    {
        // A missing file, a missing stream or a failed write all come back as 0, a short count
        // that Compress turns into its own failure result.
        if (m_file == nullptr)
            return 0;
        OutputStream* out = m_file->GetOutputStream();
        uint32_t written = 0;
        if (out == nullptr || out->Write(bytes, count, written) != kStreamOk)
            return 0;
        return written;
    }

private:
    File* m_file;
};

} // namespace

uint32_t LZMACompression::Compress(const uint8_t* block, uint32_t n, File* file, uint8_t* hash8)
{
    ONB_ASSERT(file != nullptr);
    FileSink sink(file);
    return Compress(block, n, sink, hash8);
}

} // namespace CompressionSupport
