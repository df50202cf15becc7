// A fuzz target for testing the replay program: it traps on the input "TRAP", reads one byte past
// the end of an input starting with "OOB", allocates 1 GB for the input "BIG", and, when built as
// the strict variant, traps on every input except the corpus file "SEED" itself, so that only a
// mutation can reach the trap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 4 && std::memcmp(data, "TRAP", 4) == 0)
        __builtin_trap();
    if (size >= 3 && std::memcmp(data, "OOB", 3) == 0)
        return data[size] == 0x55; // one past the end
    if (size == 3 && std::memcmp(data, "BIG", 3) == 0) {
        void* volatile block = std::malloc(size_t(1) << 30);
        std::free(block);
    }
#ifdef QVF_SELFTEST_STRICT
    if (size != 4 || std::memcmp(data, "SEED", 4) != 0)
        __builtin_trap();
#endif
    return 0;
}
