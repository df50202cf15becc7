// Replays a fuzz target over its saved corpus, deterministically: every corpus file is run as it
// is, then a fixed number of mutations of it, made by a PRNG seeded from the given seed and the
// file's name. The same corpus, seed and count give the same inputs on every machine, so the
// verdict never depends on time or luck. Linked with one fuzz target (LLVMFuzzerTestOneInput).
//
//   fuzz_replay_<target> [--seed N] [--mutations N] [--max-len N] [--timeout S] [--malloc-limit-mb N]
//                        [--artifacts DIR] CORPUS_DIR|FILE...
//
// Exit status 0 when every input ran through; 2 on a usage error or when no input file was found.
// A target that crashes, traps or trips a sanitizer ends the process: the input in hand is first
// written to DIR/crash-<file>-<mutation> (mutation 0: the file itself) and named on stderr. An
// input running longer than the timeout (default 10 s) is handled the same way, and so is, in a
// sanitizer build, a single allocation above the malloc limit (default 512 MB).
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVF_REPLAY_DEATH_CALLBACK 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define QVF_REPLAY_DEATH_CALLBACK 1
#endif
#ifdef QVF_REPLAY_DEATH_CALLBACK
#include <sanitizer/common_interface_defs.h>
// Part of every sanitizer runtime; gcc ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// SplitMix64: small, fully specified, the same numbers everywhere.
class Prng {
public:
    explicit Prng(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform enough in [0, n) for n > 0.
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

private:
    uint64_t m_state;
};

uint64_t NameHash(const std::string& name)
{
    uint64_t h = 0xCBF29CE484222325ull; // FNV-1a
    for (unsigned char c : name)
        h = (h ^ c) * 0x100000001B3ull;
    return h;
}

using Bytes = std::vector<uint8_t>;

// Values that often sit on a boundary of a field.
constexpr uint64_t kInteresting[] = {0,
                                     1,
                                     2,
                                     0x7F,
                                     0x80,
                                     0xFE,
                                     0xFF,
                                     0x100,
                                     0x7FFF,
                                     0x8000,
                                     0xFFFF,
                                     0x10000,
                                     0x7FFFFFFF,
                                     0x80000000,
                                     0xFFFFFFFE,
                                     0xFFFFFFFF,
                                     0xFFFFFFFFFFFFFFFF};

void PutLittleEndian(Bytes& b, size_t pos, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width && pos + i < b.size(); ++i)
        b[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

// One mutation step, in the manner of libFuzzer's mutators.
void MutateOnce(Bytes& b, const std::vector<Bytes>& corpus, Prng& rng, size_t maxLen)
{
    const size_t kind = rng.Below(10);
    if (b.empty() && kind != 5 && kind != 9) {
        b.push_back(static_cast<uint8_t>(rng.Next()));
        return;
    }
    switch (kind) {
    case 0: // flip one bit
        b[rng.Below(b.size())] ^= static_cast<uint8_t>(1u << rng.Below(8));
        break;
    case 1: // a random byte
        b[rng.Below(b.size())] = static_cast<uint8_t>(rng.Next());
        break;
    case 2: { // a boundary value, 1, 2 or 4 bytes wide
        static constexpr size_t kWidths[] = {1, 2, 4};
        PutLittleEndian(b, rng.Below(b.size()), kInteresting[rng.Below(std::size(kInteresting))],
                        kWidths[rng.Below(3)]);
        break;
    }
    case 3: { // add or subtract a little from a 1, 2 or 4 byte value
        static constexpr size_t kWidths[] = {1, 2, 4};
        const size_t width = kWidths[rng.Below(3)];
        const size_t pos = rng.Below(b.size());
        uint64_t v = 0;
        for (size_t i = 0; i < width && pos + i < b.size(); ++i)
            v |= uint64_t(b[pos + i]) << (8 * i);
        const uint64_t delta = 1 + rng.Below(16);
        PutLittleEndian(b, pos, (rng.Next() & 1) ? v + delta : v - delta, width);
        break;
    }
    case 4: { // erase a range
        const size_t pos = rng.Below(b.size());
        const size_t n = 1 + rng.Below(std::min<size_t>(b.size() - pos, 64));
        b.erase(b.begin() + static_cast<ptrdiff_t>(pos), b.begin() + static_cast<ptrdiff_t>(pos + n));
        break;
    }
    case 5: { // insert random bytes
        const size_t pos = b.empty() ? 0 : rng.Below(b.size() + 1);
        const size_t n = 1 + rng.Below(16);
        Bytes add(n);
        for (uint8_t& c : add)
            c = static_cast<uint8_t>(rng.Next());
        b.insert(b.begin() + static_cast<ptrdiff_t>(pos), add.begin(), add.end());
        break;
    }
    case 6: { // copy a range over another place of the input
        const size_t from = rng.Below(b.size());
        const size_t to = rng.Below(b.size());
        const size_t n = 1 + rng.Below(std::min<size_t>(b.size() - std::max(from, to), 32));
        std::memmove(&b[to], &b[from], n);
        break;
    }
    case 7: // cut the tail
        b.resize(rng.Below(b.size()));
        break;
    case 8: { // repeat a range in place
        const size_t pos = rng.Below(b.size());
        const size_t n = 1 + rng.Below(std::min<size_t>(b.size() - pos, 32));
        const Bytes piece(b.begin() + static_cast<ptrdiff_t>(pos), b.begin() + static_cast<ptrdiff_t>(pos + n));
        b.insert(b.begin() + static_cast<ptrdiff_t>(pos), piece.begin(), piece.end());
        break;
    }
    default: { // splice with a piece of another corpus file
        const Bytes& other = corpus[rng.Below(corpus.size())];
        if (other.empty())
            break;
        const size_t from = rng.Below(other.size());
        const size_t n = 1 + rng.Below(std::min<size_t>(other.size() - from, 256));
        const size_t at = b.empty() ? 0 : rng.Below(b.size());
        if (at + n > b.size())
            b.resize(at + n);
        std::memcpy(&b[at], &other[from], n);
        break;
    }
    }
    if (b.size() > maxLen)
        b.resize(maxLen);
}

// What the process is running, for the death report. Written before each input, read from signal
// handlers and sanitizer callbacks: plain buffers only.
char g_artifact[4096];
const uint8_t* g_data = nullptr;
size_t g_size = 0;
volatile sig_atomic_t g_reported = 0;

void SaveCurrentInput()
{
    if (g_reported)
        return;
    g_reported = 1;
    static const char kHead[] = "\n== fuzz replay: failing input saved as ";
    if (::write(STDERR_FILENO, kHead, sizeof kHead - 1) < 0) {
    }
    if (::write(STDERR_FILENO, g_artifact, std::strlen(g_artifact)) < 0) {
    }
    if (::write(STDERR_FILENO, "\n", 1) < 0) {
    }
    const int fd = ::open(g_artifact, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        size_t done = 0;
        while (done < g_size) {
            const ssize_t n = ::write(fd, g_data + done, g_size - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
}

void OnFatalSignal(int sig)
{
    if (sig == SIGALRM) {
        static const char kTimeout[] = "\n== fuzz replay: input ran past the timeout\n";
        if (::write(STDERR_FILENO, kTimeout, sizeof kTimeout - 1) < 0) {
        }
    }
    SaveCurrentInput();
    std::signal(sig == SIGALRM ? SIGABRT : sig, SIG_DFL);
    std::raise(sig == SIGALRM ? SIGABRT : sig);
}

#ifdef QVF_REPLAY_DEATH_CALLBACK
void OnSanitizerDeath()
{
    SaveCurrentInput();
}

// Like libFuzzer's malloc limit: one allocation larger than this fails the input.
size_t g_mallocLimit = 0;

void OnMalloc(const volatile void*, size_t size)
{
    if (g_mallocLimit == 0 || size <= g_mallocLimit || g_data == nullptr)
        return;
    char line[128];
    const int n =
        std::snprintf(line, sizeof line, "\n== fuzz replay: one allocation of %zu bytes, more than the limit\n", size);
    if (n > 0 && ::write(STDERR_FILENO, line, static_cast<size_t>(n)) < 0) {
    }
    SaveCurrentInput();
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void OnFree(const volatile void*) {}
#endif

bool ReadFile(const std::filesystem::path& path, Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Usage(const char* why)
{
    std::fprintf(stderr,
                 "fuzz replay: %s\nusage: fuzz_replay [--seed N] [--mutations N] [--max-len N] [--timeout S] "
                 "[--malloc-limit-mb N] [--artifacts DIR] CORPUS_DIR|FILE...\n",
                 why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t seed = 1;
    size_t mutations = 100;
    size_t maxLen = 65536;
    unsigned timeout = 10;
    uint64_t mallocLimitMb = 512;
    std::string artifacts = ".";
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](uint64_t& out) {
            if (i + 1 >= argc)
                return false;
            char* end = nullptr;
            out = std::strtoull(argv[++i], &end, 0);
            return end != nullptr && *end == '\0';
        };
        uint64_t v = 0;
        if (a == "--seed") {
            if (!value(seed))
                return Usage("--seed needs a number");
        } else if (a == "--mutations") {
            if (!value(v))
                return Usage("--mutations needs a number");
            mutations = static_cast<size_t>(v);
        } else if (a == "--max-len") {
            if (!value(v) || v == 0)
                return Usage("--max-len needs a positive number");
            maxLen = static_cast<size_t>(v);
        } else if (a == "--timeout") {
            if (!value(v))
                return Usage("--timeout needs a number of seconds");
            timeout = static_cast<unsigned>(v);
        } else if (a == "--malloc-limit-mb") {
            if (!value(mallocLimitMb))
                return Usage("--malloc-limit-mb needs a number");
        } else if (a == "--artifacts") {
            if (i + 1 >= argc)
                return Usage("--artifacts needs a folder");
            artifacts = argv[++i];
        } else if (std::filesystem::is_directory(a)) {
            std::vector<std::filesystem::path> found;
            for (const auto& e : std::filesystem::directory_iterator(a))
                if (e.is_regular_file())
                    found.push_back(e.path());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (std::filesystem::is_regular_file(a)) {
            files.emplace_back(a);
        } else {
            return Usage(("no such corpus folder or file: " + a).c_str());
        }
    }
    if (files.empty())
        return Usage("no corpus file found");

    std::vector<Bytes> corpus(files.size());
    for (size_t f = 0; f < files.size(); ++f) {
        if (!ReadFile(files[f], corpus[f])) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", files[f].c_str());
            return 2;
        }
        if (corpus[f].size() > maxLen)
            corpus[f].resize(maxLen);
    }

#ifdef QVF_REPLAY_DEATH_CALLBACK
    // The sanitizers report faults themselves and call back before the process ends; their own
    // handlers of SIGSEGV, SIGBUS and SIGFPE stay in place.
    __sanitizer_set_death_callback(OnSanitizerDeath);
    g_mallocLimit = static_cast<size_t>(mallocLimitMb) << 20;
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    for (int sig : {SIGILL, SIGABRT, SIGALRM})
        std::signal(sig, OnFatalSignal);
#else
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM})
        std::signal(sig, OnFatalSignal);
#endif

    size_t runs = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        const std::string name = files[f].filename().string();
        Prng rng(seed ^ NameHash(name));
        Bytes input = corpus[f];
        for (size_t m = 0; m <= mutations; ++m) {
            if (m > 0) {
                // Mostly fresh mutations of the corpus file, sometimes a further step from the last.
                if (rng.Below(4) != 0)
                    input = corpus[f];
                const size_t steps = 1 + rng.Below(4);
                for (size_t s = 0; s < steps; ++s)
                    MutateOnce(input, corpus, rng, maxLen);
            }
            std::snprintf(g_artifact, sizeof g_artifact, "%s/crash-%s-%zu", artifacts.c_str(), name.c_str(), m);
            // The target gets its own copy, exactly as long as the input: a read past the end is
            // caught by the sanitizers.
            uint8_t* copy = static_cast<uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
            if (copy == nullptr)
                return 2;
            if (!input.empty())
                std::memcpy(copy, input.data(), input.size());
            g_data = copy;
            g_size = input.size();
            ::alarm(timeout);
            LLVMFuzzerTestOneInput(copy, input.size());
            ::alarm(0);
            g_data = nullptr;
            std::free(copy);
            ++runs;
        }
    }
    std::printf("fuzz replay: %zu corpus files, %zu inputs run (seed %llu, %zu mutations each)\n", files.size(), runs,
                static_cast<unsigned long long>(seed), mutations);
    return 0;
}
