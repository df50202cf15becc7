/*
 * Builds a line from one-byte Read calls, so nothing after the line feed is taken from the stream.
 */
#include "VyCommon/InputStream.h"

uint32_t InputStream::ReadLine(char* buffer, uint32_t size, uint32_t& length)
{
    length = 0;
    if (buffer == nullptr || size == 0)
        return kStreamOk;
    uint32_t status = kStreamOk;
    // Leaves room for the terminating zero.
    while (length + 1 < size) {
        char c = 0;
        uint32_t got = 0;
        status = Read(&c, 1, got);
        if (status != kStreamOk || got == 0)
            break;
        buffer[length++] = c;
        if (c == '\n')
            break;
    }
    buffer[length] = '\0';
    return status;
}
