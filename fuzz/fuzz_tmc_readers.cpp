// Fuzz target: the five readers of the TMC location-table exchange files. The first byte picks
// the reader (and, for the linear references, the minimum of columns); the rest is the file,
// written under a lower-case name that the reader finds case-blind. The countries of the rows
// come from a small country table in a scratch cluster database.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/TmcFI/DATReader/LocationTableReaders.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {

// Every text a reader hands out comes from one line of at most 255 characters.
void Check(const std::string& text)
{
    if (text.size() > size_t(DATReader::kMaxLineLength))
        __builtin_trap();
}

struct Scratch {
    std::string folder;
    Scratch()
    {
        SetAssertionAbort(false);
        XLogger::Instance()->SetMasks(0, 0);
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/fuzz-tmc-XXXXXX";
        if (mkdtemp(templ.data()) == nullptr)
            std::abort();
        folder = templ + "/";
        ProDatabase& db = ProDatabase::Cluster();
        if (!db.open(folder + "countries.dbs", dbAllAccess, 0x100, dbOpenParameters::dbTruncate))
            std::abort();
        db.BindRecordClasses();
        for (const auto& [id, cid, code] : {std::tuple<int, int, int>{49, 58, 13}, {41, 51, 4}, {100, 999, 1}}) {
            DbCountryCode c;
            c.m_id = uint8_t(id);
            c.m_countryIdTMC = uint16_t(cid);
            c.m_countryCodeTMC = uint8_t(code);
            insert(c);
        }
        db.commit();
    }
    ~Scratch()
    {
        ProDatabase::Cluster().close();
        std::remove((folder + "countries.dbs").c_str());
        std::remove((folder + "table.dat").c_str());
        rmdir(folder.c_str());
    }
};

// The scratch folder, made on the first input.
Scratch& Files()
{
    static Scratch scratch;
    return scratch;
}

// Reads the scratch file with the reader, handing every row to use.
template <class Reader, class Entry, class Use> void ReadAll(Reader& reader, Entry& entry, Use use)
{
    reader.SetDirectory(MrString(Files().folder.c_str()));
    reader.SetFileName(MrString("TABLE.DAT"));
    if (!reader.Open() || !reader.ReadHeader()) {
        reader.Close();
        return;
    }
    while (reader.ReadLine(entry))
        use(entry);
    reader.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::ofstream(Files().folder + "table.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    switch (data[0] % 5) {
    case 0: {
        VersionReader r;
        VersionReader::LocationDataSetEntry e;
        ReadAll(r, e, [](const auto& row) { Check(row.m_version); });
        break;
    }
    case 1: {
        LocationPointsReader r;
        LocationPointsReader::LocationPointEntry e;
        ReadAll(r, e, [](const auto& row) {
            // A CLASS value gives its first character, never a quote it was wrapped in.
            if (row.m_class == '"')
                __builtin_trap();
        });
        break;
    }
    case 2: {
        LinearReferenceReader r;
        r.SetMinimumColumns(uint8_t(data[0] & 0x10 ? 12 : 11));
        LinearReferenceReader::LinearReferenceEntry e;
        ReadAll(r, e, [](const auto& row) { Check(row.m_roadNumber); });
        break;
    }
    case 3: {
        OffsetLocationIdReader r;
        OffsetLocationIdReader::LocationEntry e;
        ReadAll(r, e, [](const auto&) {});
        break;
    }
    default: {
        NameIdReader r;
        r.SetDirectory(MrString(Files().folder.c_str()));
        r.SetFileName(MrString("TABLE.DAT"));
        if (r.ReadFile() && r.GetNameCount() > size)
            __builtin_trap(); // a name per row at most
        NameIdReader::NamePair e;
        ReadAll(r, e, [](const auto& row) { Check(row.m_name); });
        break;
    }
    }
    return 0;
}
