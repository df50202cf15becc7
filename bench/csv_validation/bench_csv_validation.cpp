// Validates a generated standard POI file and prints rows per second and the peak memory.
//   bench_csv_validation [rows]     (default 1000000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "Configuration/POICsv/StdCsvHandler.h"

namespace {
long PeakRssKb()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::string Generate(long rows)
{
    // The process id keeps runs at the same time from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qvf-bench-" + std::to_string(getpid()) + ".csv")).string();
    std::ofstream out(path, std::ios::binary);
    out << "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;NationalImportance;"
           "SourceID;ExtentionContentType;ExtentionContent\n";
    std::string line;
    for (long i = 0; i < rows; ++i) {
        // Decimal commas are used in the coordinates: row 5 has longitude 13,5 and latitude 52,5.
        // The two semicolons at the end leave the last two of the 14 columns empty.
        line = "DEU;" + std::to_string(5000 + i % 100) + ";\"Cafe " + std::to_string(i) + "\";10115;Berlin;Hauptstr.;" +
               std::to_string(i % 300) + ";13," + std::to_string(i % 10000) + ";52," + std::to_string(i % 7777) +
               ";030 " + std::to_string(i) + ";" + std::to_string(i & 1) + ";" + std::to_string(i) + ";;\n";
        out << line;
    }
    // The stream is closed on return, so the whole file is written before the caller reads it.
    return path;
}
} // namespace

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::string path = Generate(rows);
    // This figure is a peak and never falls, so it is taken after Generate. The second reading is
    // higher only if validation needed more than the process had used before.
    const long rssBefore = PeakRssKb();
    StdCsvHandler handler;
    // Only Validate is timed, not the generation of the file.
    const auto start = std::chrono::steady_clock::now();
    const uint32_t code = handler.Validate(MrString(path.c_str()));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long rssAfter = PeakRssKb();
    std::filesystem::remove(path);
    std::printf("rows: %ld\ncode: 0x%08X\nlines: %u\nseconds: %.3f\nrows per second: %.0f\n", rows, code,
                handler.m_numberOfLines, seconds, rows / seconds);
    std::printf("peak RSS before validation: %ld KiB, after: %ld KiB\n", rssBefore, rssAfter);
    // The exit status is 0 only when validation returned code 0, so a script can check the run.
    return code == 0 ? 0 : 1;
}
