// The sync tool from the web service to the device: a fake POI service on 127.0.0.1 started
// here, an account and a selection as an earlier run saved them, then
// `tarvixsynctool --download --answers FILE` as its own process, and the installed files read
// back by outside readers.
#include <gtest/gtest.h>

#include "tests/synctool_client/ServiceFixture.h"

#include "OnBMapServer/OnBPhysicalStorage/OnBQVFFrameReader.h"
#include "synctool/Client/SettingsFiles.h"
#include "tests/qvf_frame/qvf_map_pois.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

// Query tail of the timestamp and point requests. The category and table list paths are served
// without it.
const std::string kAccount = std::string("&s=") + kDigest + "&id=max&ver=10100";

// Status 126 and 127 come from RunProgram's own child, when the output file cannot be opened or
// the program cannot be started; no test expects them.
struct ProgramRun {
    int status = -1; // exit status, -1 when it did not end normally or in time
    std::string out;
};

// Runs program with the arguments and these changes of the environment ("NAME=value" sets,
// "NAME" removes); standard output is kept, standard error passes through.
ProgramRun RunProgram(const std::string& program, const Strings& args, const Strings& env, const fs::path& outFile,
                      int timeoutSeconds)
{
    ProgramRun run;
    // The child changes its own copy of the environment, so the settings of one run do not leak
    // into the test program or into later runs.
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        for (const std::string& e : env) {
            // Only the first "=" divides name and value, so "ASAN_OPTIONS=fast_unwind_on_malloc=0"
            // keeps its second one in the value.
            const size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        FILE* out = std::fopen(outFile.c_str(), "wb");
        // The child leaves through _exit, which skips the exit handlers and the stream buffers it
        // copied from the test program.
        if (out == nullptr)
            _exit(126);
        // Descriptor 1 now leads to the file and stays so across execv, so the started program
        // writes there.
        dup2(fileno(out), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs a null pointer after the last argument; the first entry is the program's own
        // path.
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails, since a successful call does not return.
        _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int wstatus = 0;
    // With WNOHANG the call returns 0 while the child is running, so the loop can watch the time
    // limit between naps of 20 ms.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // The killed child still has to be waited for, or it would remain as a zombie. The
            // status stays -1, and the output so far is kept for the failure message.
            waitpid(pid, &wstatus, 0);
            run.out = ServiceFixture::Read(outFile);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    run.out = ServiceFixture::Read(outFile);
    return run;
}

// Longitude comes first here, as in the service's rows, while gpsbabel's table has latitude first.
struct Poi {
    double lon, lat;
    std::string name;
};

// The points of an overlay file as gpsbabel reads them (unicsv: No,Latitude,Longitude,Name).
std::vector<Poi> ReadWithGpsbabel(const fs::path& ov2, const fs::path& scratch, std::string& error)
{
    const fs::path csv = scratch / "gpsbabel.csv";
    const ProgramRun r =
        RunProgram("/usr/bin/gpsbabel", {"-i", "tomtom", "-f", ov2.string(), "-o", "unicsv", "-F", csv.string()}, {},
                   scratch / "gpsbabel.out", 60);
    std::vector<Poi> pois;
    // This also covers a missing gpsbabel, which ends as status 127. The caller sees the reason in
    // error and must check it before using the points.
    if (r.status != 0) {
        error = "gpsbabel failed on " + ov2.string() + " (status " + std::to_string(r.status) + ")";
        return pois;
    }
    std::istringstream lines(ServiceFixture::Read(csv));
    std::string line;
    std::getline(lines, line);
    // Compares only the beginning of the header, so further columns behind the name would pass
    // this check.
    if (line.rfind("No,Latitude,Longitude,Name", 0) != 0) {
        error = "unexpected gpsbabel header: " + line;
        return pois;
    }
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // 1,49.10000,8.50000,"Blitzer A"
        std::istringstream fields(line);
        std::string no, lat, lon, name;
        std::getline(fields, no, ',');
        std::getline(fields, lat, ',');
        std::getline(fields, lon, ',');
        // Reads to the end of the line instead of to a comma, so a name that contains commas stays
        // whole.
        std::getline(fields, name);
        // Takes off the outer quotes only; quotes inside the name stay as gpsbabel wrote them.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        pois.push_back(Poi{std::stod(lon), std::stod(lat), name});
    }
    return pois;
}

// A program folder, a settings file naming the fake service, a saved account and selection.
struct World {
    // Sets the paths and makes the config folder. The settings and answer files do not exist yet:
    // WriteSettings and Download write them.
    World()
    {
        config = f.scratch / "config";
        settings = f.scratch / "settings.ini";
        answers = f.scratch / "answers.txt";
        fs::create_directories(config);
    }
    // Replaces the whole settings file on each call, so extra must hold all additional lines at
    // once; they land in the same section. The values carry their type in front, sz: or dword:.
    void WriteSettings(const Strings& extra) const
    {
        std::string text = "[Software\\Tolvane\\TarvixSyncTool]\n";
        text += "ProgramFolder=sz:" + f.program.string() + "\n";
        text += "PoiServiceHost=sz:poi.example\n";
        text += "LookupUrl=sz:" + f.server.Base() + "/reqprov.php\n";
        text += "StallSeconds=dword:10\n";
        for (const std::string& line : extra)
            text += line + "\n";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the program starts.
        std::ofstream(settings) << text;
    }
    // Plays the earlier run: saves what the program will load. The tests use device 4 for TomTom,
    // 1 for Vestrel 6 and 0 for Vestrel 5. A failed ASSERT leaves only this helper; the test
    // itself goes on, already marked as failed.
    void SaveAccountAndSelection(int device, const Strings& tables) const
    {
        // The key file lies below config, which Download passes on as XDG_CONFIG_HOME, so the
        // account saved here and the program's lookup must agree on this path.
        ASSERT_TRUE(SettingsFiles::SaveAccount(SettingsFiles::AccountPath(f.program.string() + "/"),
                                               SettingsFiles::Account{"max", kPassword, device},
                                               (config / "tarvixsynctool" / "password.key").string()));
        CSyncClass::Config c = f.Config();
        // The selection is written by the same class the program uses. With no tables an empty
        // selection is saved. The order of the tables matters, since a table's index becomes part
        // of its category number on a Vestrel device.
        CSyncClass earlier(c);
        for (const std::string& t : tables)
            earlier.AddOrUpdateTable(f.program.string() + "/pois/", t, "poi.example", "Blitzer", -1, "\xFF", nullptr);
        ASSERT_TRUE(earlier.SaveSelection());
    }
    // A memory card with a TomTom map folder "Europe" (its path is returned), the device unplugged.
    fs::path TomTomCard() const
    {
        const fs::path card = f.scratch / "media" / "E";
        const fs::path map = card / "Europe";
        fs::create_directories(map);
        std::ofstream(map / "faces.dat") << "f";
        std::ofstream(map / "mapinfo.dat") << "m";
        // The device folder named here is never created, so the card is the one place left to
        // install to.
        WriteSettings({"DeviceFolder=sz:" + (f.scratch / "unplugged").string(), "MediaFolders=sz:" + card.string()});
        return map;
    }
    // Runs the program once as its own process with the given answer lines. The platform is an
    // entry for RunProgram: "NAME=value" sets the variable, and the bare name removes it.
    ProgramRun Download(const std::string& answerLines, const std::string& platform = "QT_QPA_PLATFORM=offscreen",
                        fs::perms answerPerms = fs::perms::owner_read | fs::perms::owner_write) const
    {
        std::ofstream(answers, std::ios::binary) << answerLines;
        // Replaces the permissions after writing, also those an earlier call left on the file. The
        // default admits the owner alone, because the program refuses an answer file with a
        // password that others may read.
        fs::permissions(answers, answerPerms);
        // The program gets this folder as TEMP. It is made new in the scratch folder, so a test
        // can check afterwards that nothing was left in it.
        fs::create_directories(f.scratch / "temp");
        // The GUI compiler's Qt start-up objects are suppressed by their callers' names, which a
        // leak report of a sanitizer build shows only with full stacks.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Options already set by the caller are kept in front, divided by a colon.
        const std::string asanOptions = (asan && *asan ? std::string(asan) + ":" : "") + "fast_unwind_on_malloc=0";
        // Settings, config, data, home and temp all point below the scratch folder, so the run
        // works apart from the tester's own files.
        return RunProgram(SYNCTOOL_PROGRAM, {"--download", "--answers", answers.string()},
                          {"QVF_SETTINGS_FILE=" + settings.string(), "XDG_CONFIG_HOME=" + config.string(),
                           "XDG_DATA_HOME=" + (f.scratch / "data").string(), "HOME=" + f.scratch.string(),
                           "TEMP=" + (f.scratch / "temp").string(), platform, "ASAN_OPTIONS=" + asanOptions},
                          f.scratch / "stdout.txt", 600);
    }

    ServiceFixture f;
    fs::path config, settings, answers;
};

// Serves the category "Blitzer" with the tables Fest A and Fest B: icons, timestamps and points.
// The png icons are wanted only by the Vestrel tests. Later Set calls for the same path replace
// single replies, so a test makes its changes after this call.
void ServeBlitzer(ServiceFixture& f, bool png)
{
    f.Set("/svc/read.cats.php4?u=max", Framed("Blitzer;"));
    f.Set("/svc/read.tables.fname_v2.php4?cat=Blitzer", Framed("Fest A;Fest B#0"));
    f.Set("/svc/maintaining.php4", Framed("0"));
    f.Set("/svc/track_sync_end.php4?username=max", Framed("ok"));
    // The names are in their encoded form because they become part of request paths; %5C in those
    // paths is a backslash.
    for (const char* t : {"Fest%20A", "Fest%20B"}) {
        f.Set(std::string("/svc/bmp%5C") + t + ".bmp", BitmapFile(22, 22));
        // The reply holds the encoded name, "png Fest%20A", so the tests can tell from the
        // installed icon which request it came from.
        if (png)
            f.Set(std::string("/svc/png%5C") + t + ".png", std::string("png ") + t);
        f.Set(std::string("/svc/read.table.timestamp.php4?table=") + t + kAccount, Framed("20061201"));
    }
    // One point in each row: longitude, latitude and name, divided by "|".
    f.Set("/svc/read.tables.poi.php4?table=Fest%20A" + kAccount,
          Framed("8.5|49.1|Blitzer A\n9.25|50.5|Zwei Linden\n-3.75|40.25|Madrid Sur\n"));
    f.Set("/svc/read.tables.poi.php4?table=Fest%20B" + kAccount, Framed("7.125|48.5|Drei\n"));
}

// A third table whose coordinates are padded, written with an exponent or followed by other
// characters (and two rows that hold no usable number), and whose names are hostile.
const char* const kMixedRows = " 8.5 | 49.1 |Evil \"Q\";DROP TABLE\x01<x>\n"
                               "1e1|5.05e1|Zehn;Grad & 'mehr'\n"
                               "8.25abc|47.5N|Suffix\n"
                               "abc|49|Keine Zahl\n"
                               "1.9e2|49|Jenseits\n";

// Adds Fest C to the tables of ServeBlitzer. It sets the table list path again, so it has to be
// called second, or the list would lack Fest C.
void ServeMixed(ServiceFixture& f, bool png)
{
    f.Set("/svc/read.tables.fname_v2.php4?cat=Blitzer", Framed("Fest A;Fest B;Fest C#0"));
    f.Set("/svc/bmp%5CFest%20C.bmp", BitmapFile(22, 22));
    if (png)
        f.Set("/svc/png%5CFest%20C.png", "png Fest%20C");
    f.Set("/svc/read.table.timestamp.php4?table=Fest%20C" + kAccount, Framed("20061201"));
    // Three of the five rows become points: " 8.5 | 49.1 " is read as 8.5 and 49.1, "1e1|5.05e1"
    // as 10 and 50.5, "8.25abc|47.5N" as 8.25 and 47.5. "abc" begins with no number, and 1.9e2 is
    // 190, beyond the 180 degrees of a longitude.
    f.Set("/svc/read.tables.poi.php4?table=Fest%20C" + kAccount, Framed(kMixedRows));
}

TEST(EndToEnd, TomTomMapFolderGetsTheOverlaysOfEveryServedPoi)
{
    World w;
    ASSERT_TRUE(w.f.started);
    ServeBlitzer(w.f, false);
    const fs::path map = w.TomTomCard();
    w.SaveAccountAndSelection(4, {"Fest A", "Fest B"});

    // The lines answer the questions in the order they are asked: "ja" to the installation, then
    // the map folder to install into.
    const ProgramRun run = w.Download("ja\n" + map.string() + "\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Bitte beachten!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Soll die Installation jetzt durchgeführt werden?"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Die Daten wurden erfolgreich übertragen.\n\nKlicken Sie auf den Button \"Ok\".\n"),
              std::string::npos)
        << run.out;

    Strings files;
    for (const auto& e : fs::directory_iterator(map))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    // The full listing shows both that the map's own files stay and that no helper file remains on
    // the card. Sorting goes by byte, so the capital "F" comes before "faces.dat".
    EXPECT_EQ(files, (Strings{"Fest A.bmp", "Fest A.ov2", "Fest B.bmp", "Fest B.ov2", "faces.dat", "mapinfo.dat"}));

    struct Expected {
        const char* file;
        std::vector<Poi> pois;
    };
    const Expected expected[] = {
        {"Fest A.ov2", {{8.5, 49.1, "Blitzer A"}, {9.25, 50.5, "Zwei Linden"}, {-3.75, 40.25, "Madrid Sur"}}},
        {"Fest B.ov2", {{7.125, 48.5, "Drei"}}},
    };
    for (const Expected& e : expected) {
        std::string error;
        std::vector<Poi> read = ReadWithGpsbabel(map / e.file, w.f.scratch, error);
        ASSERT_EQ(error, "") << e.file;
        // Has to stop the test on a mismatch, since the loop below indexes read by the size of
        // want.
        ASSERT_EQ(read.size(), e.pois.size()) << e.file;
        // The file order is the writer's tree order: compare by name.
        std::sort(read.begin(), read.end(), [](const Poi& a, const Poi& b) { return a.name < b.name; });
        std::vector<Poi> want = e.pois;
        std::sort(want.begin(), want.end(), [](const Poi& a, const Poi& b) { return a.name < b.name; });
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(read[i].name, want[i].name) << e.file;
            // The table gives five decimals, as in 8.50000, so the tolerance is one step of the
            // last digit.
            EXPECT_NEAR(read[i].lon, want[i].lon, 1e-5) << e.file << " " << want[i].name;
            EXPECT_NEAR(read[i].lat, want[i].lat, 1e-5) << e.file << " " << want[i].name;
        }
    }
    // The selection is written back when the program ends.
    CSyncClass after(w.f.Config());
    after.LoadSelection();
    EXPECT_EQ(after.Count(), 2);
}

// Writes a file in binary mode, so CR LF stays as given, and makes its folders first. An existing
// file is replaced.
void Put(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The device has one layer resource file for each of these codes, and the tests check that the new
// lines reach all of them.
const char* const kLanguages[] = {"de", "dk", "en", "es", "fr", "it", "nl", "no", "pt", "sv"};

// The entry expected in poi.pc for one table. It ends without a line end, since neighbouring
// entries stand directly behind one another and the following text brings its own.
std::string PcBlock(const std::string& code, const std::string& name)
{
    return "<type id=\"" + code + "\">\r\n<bitmap>poi\\vestrel\\" + name +
           ".png,0,0,22,22,-8,-8</bitmap>\r\n<zoomlevel min=\"0\" max=\"20\" />\r\n<code agent=\"QVF\">" + code +
           "</code>\r\n</type>";
}

// Vestrel 6 with the console compiler's maps (form 36), Vestrel 5 with the GUI compiler's (form 32).
TEST(EndToEnd, VestrelDeviceGetsCompiledMapsIconsAndMergedCategories)
{
    struct Case {
        const char* name;
        int device;
        // The format number expected in the finished maps, which shows which of the two compilers
        // made them.
        uint32_t formatVersion;
    };
    const Case cases[] = {{"Vestrel 6", 1, 36}, {"Vestrel 5", 0, 32}};
    for (const Case& c : cases) {
        World w;
        ASSERT_TRUE(w.f.started);
        ServeBlitzer(w.f, true);
        // Replaces the points of ServeBlitzer, which lie partly in Spain, by places in Germany, so
        // that one country code holds for the whole test.
        w.f.Set("/svc/read.tables.poi.php4?table=Fest%20A" + kAccount,
                Framed("13.4|52.5|Blitzer Mitte\n11.5761|48.1372|Blitzer Ring\n"));
        w.f.Set("/svc/read.tables.poi.php4?table=Fest%20B" + kAccount, Framed("8.5|49.1|Drei Eichen\n"));
        const fs::path device = w.f.scratch / "device";
        const fs::path card = device / "SDMMC";
        // The file is split right behind the opening types tag, the place where new entries are
        // put in.
        const std::string pcHead = "<?xml version=\"1.0\"?>\r\n<types>";
        const std::string pcTail = "\r\n<type id=\"12\">\r\n<code agent=\"QVF\">12</code>\r\n</type>\r\n</types>\r\n";
        // The device already has a category of its own, Speed with number 12. Its entries in the
        // files below must come through the merge unchanged.
        Put(card / "poi.cfg", "[PoiCategories]\r\nPoiCategory_12=Speed\r\n\r\n[Speed]\r\nQvfName=Speed.qvf\r\n");
        Put(card / "Poi" / "poi.pc", pcHead + pcTail);
        for (const char* language : kLanguages)
            Put(card / "Res" / (std::string("QN.PoiLayer.") + language + ".resource"), "PoiLayerSpeed\tSpeed\r\n");
        Put(card / "MapRegions" / "Speed.qvf", "s");
        // The country table is copied from the source tree into the program folder. The Vestrel
        // tests lay it out before the run; the TomTom tests do without it.
        Put(w.f.program / "util" / "CountryCode.csv",
            ServiceFixture::Read(fs::path(QVF_SOURCE_DIR) / "QVFCreatorApp" / "CountryCode.csv"));
        // With the media folders empty the device is the only target, so "ja" is the one answer
        // needed and no map is chosen.
        w.WriteSettings({"DeviceFolder=sz:" + device.string(), "MediaFolders=sz:"});
        w.SaveAccountAndSelection(c.device, {"Fest A", "Fest B"});

        const ProgramRun run = w.Download("ja\n");
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.out;
        EXPECT_NE(run.out.find("Die Daten wurden erfolgreich übertragen."), std::string::npos) << c.name;

        // A new category gets 9000 plus the table's index in the selection, here 9000 and 9001.
        // The list entries go behind the existing one and the sections to the end of the file.
        EXPECT_EQ(ServiceFixture::Read(card / "poi.cfg"),
                  "[PoiCategories]\r\nPoiCategory_12=Speed\r\nPoiCategory_9000=Fest A\r\nPoiCategory_9001=Fest B\r\n"
                  "\r\n[Speed]\r\nQvfName=Speed.qvf\r\n\r\n"
                  "[Fest A]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=Fest A.qvf; Ostrevo\r\n\r\n"
                  "[Fest B]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=Fest B.qvf; Ostrevo\r\n")
            << c.name;
        // The order is reversed compared with poi.cfg: each entry goes in directly behind the
        // opening tag, so Fest A is written first and then pushed down by Fest B.
        EXPECT_EQ(ServiceFixture::Read(card / "Poi" / "poi.pc"),
                  pcHead + PcBlock("9001", "Fest B") + PcBlock("9000", "Fest A") + pcTail)
            << c.name;
        // Here the new lines are appended, so the tables keep the order of the selection.
        for (const char* language : kLanguages)
            EXPECT_EQ(ServiceFixture::Read(card / "Res" / (std::string("QN.PoiLayer.") + language + ".resource")),
                      "PoiLayerSpeed\tSpeed\r\nPoiLayerFest A\tFest A\r\nPoiLayerFest B\tFest B\r\n")
                << c.name << " " << language;
        EXPECT_EQ(ServiceFixture::Read(card / "Poi" / "vestrel" / "Fest A.png"), "png Fest%20A") << c.name;
        EXPECT_EQ(ServiceFixture::Read(card / "Poi" / "vestrel" / "Fest B.png"), "png Fest%20B") << c.name;
        // A map that belongs to none of the selected tables is left as it was.
        EXPECT_EQ(ServiceFixture::Read(card / "MapRegions" / "Speed.qvf"), "s") << c.name;

        // Each map holds its table's points: names in capitals, type 9000 + the table's index,
        // Germany (49), positions in metres: trunc(lon * 0.01745329252 * 6371000) east and
        // trunc(ln(tan(lat * 0.00872664625997 + 0.78539816339745)) * 6371000) north (worked out
        // apart), to within the step of the map's grid.
        using Named = std::multiset<std::tuple<std::string, uint16_t, uint8_t, int64_t, int64_t>>;
        struct Map {
            const char* file;
            Named pois;
        };
        const Map maps[] = {
            {"Fest A.qvf",
             {{"BLITZER MITTE", 9000, 49, 1490012, 6883330}, {"BLITZER RING", 9000, 49, 1287203, 6122851}}},
            {"Fest B.qvf", {{"DREI EICHEN", 9001, 49, 945156, 6284805}}},
        };
        // Example for the east value: Blitzer Mitte lies at 13.4 degrees, and 13.4 * 0.01745329252
        // * 6371000 is 1490012.02, cut to 1490012.
        for (const Map& m : maps) {
            std::vector<uint8_t> bytes;
            OnBQVFFrame frame;
            std::string error;
            ASSERT_TRUE(ReadQVFFile((card / "MapRegions" / m.file).string(), bytes, frame, &error))
                << c.name << " " << m.file << ": " << error;
            EXPECT_EQ(frame.m_formatVersion, c.formatVersion) << c.name << " " << m.file;
            std::vector<qvftest::MapPoi> found;
            ASSERT_TRUE(qvftest::ReadMapPois(bytes, frame, found, error)) << c.name << " " << m.file << ": " << error;
            ASSERT_EQ(found.size(), m.pois.size()) << c.name << " " << m.file;
            for (const qvftest::MapPoi& p : found) {
                // The points need not come in the order of the table, so each is looked up by
                // name. The multiset is ordered by the whole tuple, hence the plain search.
                auto want = std::find_if(m.pois.begin(), m.pois.end(),
                                         [&](const auto& t) { return std::get<0>(t) == p.poi.name; });
                // Stops the test here because want is dereferenced in the next lines.
                ASSERT_NE(want, m.pois.end()) << c.name << " " << m.file << ": " << p.poi.name;
                EXPECT_EQ(p.poi.type, std::get<1>(*want)) << c.name << " " << p.poi.name;
                EXPECT_EQ(p.country, std::get<2>(*want)) << c.name << " " << p.poi.name;
                EXPECT_NEAR(static_cast<double>(p.poi.x), static_cast<double>(std::get<3>(*want)), 2)
                    << c.name << " " << p.poi.name;
                EXPECT_NEAR(static_cast<double>(p.poi.y), static_cast<double>(std::get<4>(*want)), 2)
                    << c.name << " " << p.poi.name;
            }
        }
        // Download passed this folder as TEMP, so anything the compiler step left behind would
        // show up in it.
        EXPECT_TRUE(fs::is_empty(w.f.scratch / "temp")) << c.name << ": the compiler and its folder are gone";
    }
}

// A ticked table whose request fails (the service answers 500) is not installed: the run names it
// and ends as a failure, though the table before it reached the device. What the device holds of
// the table from the run before (the overlay on the TomTom card; the category, map and icon on the
// Vestrel device) stays.
TEST(EndToEnd, ATableTheServiceFailsToSendMakesTheRunAFailure)
{
    // The case functions below capture these strings by reference, so they must be declared before
    // cases and live as long.
    const std::string pcHead = "<?xml version=\"1.0\"?>\r\n<types>";
    const std::string pcTail = "\r\n</types>\r\n";
    const std::string layerBefore = "PoiLayerSpeed\tSpeed\r\nPoiLayerFest B\tFest B\r\n";
    struct Case {
        const char* name;
        int device;
        // Lays out the device with an earlier run's Fest B; returns the answer lines.
        std::function<std::string(World&)> before;
        // Compares the device after the run with the earlier state of Fest B plus the new Fest A.
        std::function<void(World&)> check;
    };
    const Case cases[] = {
        {"TomTom", 4,
         [](World& w) {
             const fs::path map = w.TomTomCard();
             // A content that no real overlay has: if it is still there after the run, the file
             // was not written again.
             Put(map / "Fest B.ov2", "old B");
             return "ja\n" + map.string() + "\n";
         },
         [](World& w) {
             const fs::path map = w.f.scratch / "media" / "E" / "Europe";
             EXPECT_TRUE(fs::exists(map / "Fest A.ov2"));
             EXPECT_EQ(ServiceFixture::Read(map / "Fest B.ov2"), "old B");
         }},
        {"Vestrel 6", 1,
         [&](World& w) {
             const fs::path device = w.f.scratch / "device";
             const fs::path card = device / "SDMMC";
             // Fest B carries 9001 from the earlier run. That is also its number in this run, as
             // it has index 1 in the selection.
             Put(card / "poi.cfg", "[PoiCategories]\r\nPoiCategory_12=Speed\r\nPoiCategory_9001=Fest B\r\n\r\n"
                                   "[Speed]\r\nQvfName=Speed.qvf\r\n\r\n"
                                   "[Fest B]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=Fest B.qvf; Ostrevo\r\n");
             Put(card / "Poi" / "poi.pc", pcHead + PcBlock("9001", "Fest B") + pcTail);
             for (const char* language : kLanguages)
                 Put(card / "Res" / (std::string("QN.PoiLayer.") + language + ".resource"), layerBefore);
             Put(card / "MapRegions" / "Fest B.qvf", "old B");
             Put(card / "Poi" / "vestrel" / "Fest B.png", "old png");
             Put(w.f.program / "util" / "CountryCode.csv",
                 ServiceFixture::Read(fs::path(QVF_SOURCE_DIR) / "QVFCreatorApp" / "CountryCode.csv"));
             w.WriteSettings({"DeviceFolder=sz:" + device.string(), "MediaFolders=sz:"});
             return std::string("ja\n");
         },
         [&](World& w) {
             const fs::path card = w.f.scratch / "device" / "SDMMC";
             // Fest A gets 9000 for its index 0 but is added behind the existing lines, so the
             // list is in the order of installation, not of numbers.
             EXPECT_EQ(
                 ServiceFixture::Read(card / "poi.cfg"),
                 "[PoiCategories]\r\nPoiCategory_12=Speed\r\nPoiCategory_9001=Fest B\r\nPoiCategory_9000=Fest A\r\n"
                 "\r\n[Speed]\r\nQvfName=Speed.qvf\r\n\r\n"
                 "[Fest B]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=Fest B.qvf; Ostrevo\r\n\r\n"
                 "[Fest A]\r\nSearchRadius=30000\r\nVisibility=1\r\nQvfName=Fest A.qvf; Ostrevo\r\n");
             // The new entry stands in front of the old one, since it goes in right behind the
             // opening tag.
             EXPECT_EQ(ServiceFixture::Read(card / "Poi" / "poi.pc"),
                       pcHead + PcBlock("9000", "Fest A") + PcBlock("9001", "Fest B") + pcTail);
             for (const char* language : kLanguages)
                 EXPECT_EQ(ServiceFixture::Read(card / "Res" / (std::string("QN.PoiLayer.") + language + ".resource")),
                           layerBefore + "PoiLayerFest A\tFest A\r\n")
                     << language;
             EXPECT_TRUE(fs::exists(card / "MapRegions" / "Fest A.qvf"));
             EXPECT_EQ(ServiceFixture::Read(card / "MapRegions" / "Fest B.qvf"), "old B");
             // Fest A's icon is new, while Fest B keeps the old one although the service does
             // offer a png for it: the failed table is left out as a whole.
             EXPECT_EQ(ServiceFixture::Read(card / "Poi" / "vestrel" / "Fest A.png"), "png Fest%20A");
             EXPECT_EQ(ServiceFixture::Read(card / "Poi" / "vestrel" / "Fest B.png"), "old png");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        ASSERT_TRUE(w.f.started);
        // Only the Vestrel case needs png icons.
        ServeBlitzer(w.f, c.device == 1);
        // Must follow ServeBlitzer, which sets the same path. Only the points of Fest B fail; its
        // icon and timestamp are still served.
        w.f.Set("/svc/read.tables.poi.php4?table=Fest%20B" + kAccount, "Interner Serverfehler", 500);
        // Lays out the device and writes the settings, so it has to come before the program is
        // started.
        const std::string answers = c.before(w);
        w.SaveAccountAndSelection(c.device, {"Fest A", "Fest B"});

        const ProgramRun run = w.Download(answers);
        // Status 1 stands for a run that was carried out but did not install everything; command
        // line errors end with 2.
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("Diese Tabelle konnte nicht heruntergeladen werden:\n\n\"Fest B\"\n"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Die Daten konnten nicht übertragen werden."), std::string::npos) << run.out;
        // The success notice must be absent even though Fest A was installed, or the user could
        // overlook the table that is lacking.
        EXPECT_EQ(run.out.find("Die Daten wurden erfolgreich"), std::string::npos) << run.out;
        c.check(w);
        const std::string log = ServiceFixture::Read(w.f.program / "tarvixsynctool.log");
        // The log must name the table together with the reason.
        EXPECT_NE(log.find("Warning: table \"Fest B\" not downloaded: a request for it failed"), std::string::npos)
            << log;
    }
}

TEST(EndToEnd, NoAnswerLeftCancelsAndTheRunFails)
{
    World w;
    ASSERT_TRUE(w.f.started);
    ServeBlitzer(w.f, false);
    const fs::path map = w.TomTomCard();
    w.SaveAccountAndSelection(4, {"Fest B"});
    // "ja" to the question, then no line for the map choice: cancelled, nothing copied.
    const ProgramRun run = w.Download("ja\n");
    EXPECT_EQ(run.status, 1) << run.out;
    // The program prints the answer it took; without a line left it takes "Abbrechen", the
    // cautious choice.
    EXPECT_NE(run.out.find("-> Abbrechen"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(map / "Fest B.ov2"));
    // The overlay is in the program's own folder but not on the card: downloading comes before the
    // map is chosen, so cancelling there loses only the installation.
    EXPECT_TRUE(fs::exists(w.f.program / "pois" / "Fest B.ov2"));
}

TEST(EndToEnd, NothingSelectedEndsWithTheNoticesAndStatusOne)
{
    // Removed in the test program itself, and the child inherits that. The variable stays unset
    // for later tests, which name the offscreen platform instead.
    unsetenv("DISPLAY");
    World w;
    ASSERT_TRUE(w.f.started);
    ServeBlitzer(w.f, false);
    // Neither a device folder nor a media folder is named: with an empty selection the run ends
    // before it would need a target.
    w.WriteSettings({});
    w.SaveAccountAndSelection(4, {});
    // No platform named and no display: the run takes the offscreen platform itself.
    const ProgramRun run = w.Download("", "QT_QPA_PLATFORM");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("Es ist nichts zum Download ausgewählt!\n\n"
                           "Es wurden keine POIs heruntergeladen - Installation wurde abgebrochen.\n"),
              std::string::npos)
        << run.out;
}

TEST(EndToEnd, UnreadableAnswerFileIsACommandLineError)
{
    // No World is needed, as the command line is rejected before a service, an account or settings
    // matter.
    const ProgramRun run =
        RunProgram(SYNCTOOL_PROGRAM, {"--download", "--answers", "/nonexistent/answers.txt"},
                   {"QT_QPA_PLATFORM=offscreen"}, fs::temp_directory_path() / "synctool_e2e_out.txt", 120);
    EXPECT_EQ(run.status, 2);
    // --download without an answer file is refused with the same status, 2.
    const ProgramRun usage = RunProgram(SYNCTOOL_PROGRAM, {"--download"}, {"QT_QPA_PLATFORM=offscreen"},
                                        fs::temp_directory_path() / "synctool_e2e_out.txt", 120);
    EXPECT_EQ(usage.status, 2);
}

// A fresh machine: no account and no selection saved; the answer file logs in and chooses the
// table. The overlay holds the points of the mixed table at the numbers their texts begin with.
TEST(EndToEnd, AFreshMachineLogsInAndChoosesFromTheAnswerFile)
{
    World w;
    ASSERT_TRUE(w.f.started);
    ServeBlitzer(w.f, false);
    // Called after ServeBlitzer so that its longer table list, the one with Fest C, is the one
    // served.
    ServeMixed(w.f, false);
    const fs::path map = w.TomTomCard();
    // The named lines log in and choose device family, category and table; the plain lines behind
    // them answer the questions of the installation, in the order asked.
    const std::string answers = std::string("user:max\npassword:") + kPassword +
                                "\nfamily:tomtom\ncategory:Blitzer\ntable:Fest C\nja\n" + map.string() + "\n";

    // A password in a file others may read is refused before anything is asked.
    const ProgramRun open = w.Download(answers, "QT_QPA_PLATFORM=offscreen",
                                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(open.status, 2) << open.out;
    // Nothing was installed by the refused run, so an overlay found later must come from the
    // second one.
    EXPECT_FALSE(fs::exists(map / "Fest C.ov2"));

    // Writes the answers again and takes the group's permission away, so the same lines are now
    // accepted.
    const ProgramRun run = w.Download(answers);
    ASSERT_EQ(run.status, 0) << run.out;
    std::string error;
    std::vector<Poi> read = ReadWithGpsbabel(map / "Fest C.ov2", w.f.scratch, error);
    ASSERT_EQ(error, "");
    // Sorted by longitude, because the three values differ and one of the names cannot be compared
    // exactly.
    std::sort(read.begin(), read.end(), [](const Poi& a, const Poi& b) { return a.lon < b.lon; });
    // In order of longitude. The empty name at index 1 is a placeholder: that point's name is
    // checked by a part of it further down.
    const std::vector<Poi> want = {{8.25, 47.5, "Suffix"}, {8.5, 49.1, ""}, {10.0, 50.5, "Zehn;Grad & 'mehr'"}};
    ASSERT_EQ(read.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(read[i].lon, want[i].lon, 1e-5) << i;
        EXPECT_NEAR(read[i].lat, want[i].lat, 1e-5) << i;
        if (i != 1) { // the hostile name's quotes are gpsbabel's to escape
            EXPECT_EQ(read[i].name, want[i].name) << i;
        }
    }
    EXPECT_NE(read[1].name.find("DROP TABLE"), std::string::npos) << read[1].name;

    // What the window would have saved: the account and the selection.
    const SettingsFiles::Account saved =
        SettingsFiles::LoadAccount(SettingsFiles::AccountPath(w.f.program.string() + "/"),
                                   (w.config / "tarvixsynctool" / "password.key").string());
    EXPECT_EQ(saved.user, "max");
    EXPECT_EQ(saved.password, kPassword);
    // The line family:tomtom of the answer file is saved as device 4.
    EXPECT_EQ(saved.device, 4);
    CSyncClass after(w.f.Config());
    after.LoadSelection();
    ASSERT_EQ(after.Count(), 1);
    EXPECT_EQ(after.Selection()[0].m_name, "Fest C");
    // The log of the run lies in the program folder.
    const std::string log = ServiceFixture::Read(w.f.program / "tarvixsynctool.log");
    // Searching backwards from position 0 finds the text only at the very start of the log.
    EXPECT_EQ(log.rfind("tarvixsynctool started ", 0), 0u) << log;
    EXPECT_NE(log.find("HTTP GET "), std::string::npos) << log;
    EXPECT_NE(log.find("Notice: Die Daten wurden erfolgreich übertragen."), std::string::npos) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos) << "no password in the log";
    // The served request paths carry the digest in their query, and the log records requests, so
    // the digest has to be kept out of those lines.
    EXPECT_EQ(log.find(kDigest), std::string::npos) << "nor its digest";
    EXPECT_EQ(run.out.find(kPassword), std::string::npos) << "nor on standard output";
}

// Vestrel 5: the mixed table becomes a map of its three usable points with their names cleaned;
// a ticked table whose name is a path is refused with a notice naming it, the others are
// installed, and the run ends as a failure.
TEST(EndToEnd, VestrelMapsOfTheMixedTableAndARefusedTableName)
{
    World w;
    ASSERT_TRUE(w.f.started);
    ServeBlitzer(w.f, true);
    ServeMixed(w.f, true);
    const fs::path device = w.f.scratch / "device";
    const fs::path card = device / "SDMMC";
    // A nearly empty device: the category list and the entry file exist but hold no categories
    // yet.
    Put(card / "poi.cfg", "[PoiCategories]\r\n");
    Put(card / "Poi" / "poi.pc", "<?xml version=\"1.0\"?>\r\n<types>\r\n</types>\r\n");
    Put(w.f.program / "util" / "CountryCode.csv",
        ServiceFixture::Read(fs::path(QVF_SOURCE_DIR) / "QVFCreatorApp" / "CountryCode.csv"));
    w.WriteSettings({"DeviceFolder=sz:" + device.string(), "MediaFolders=sz:"});
    // The refused name stands in the middle, so the test also shows that a table behind it is
    // still installed.
    w.SaveAccountAndSelection(0, {"Fest C", "../Fest D", "Fest B"});

    const ProgramRun run = w.Download("ja\n");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("Diese Tabelle kann nicht installiert werden"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\n\"../Fest D\"\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Die Daten konnten nicht übertragen werden."), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Die Daten wurden erfolgreich"), std::string::npos) << run.out;

    const std::string config = ServiceFixture::Read(card / "poi.cfg");
    EXPECT_NE(config.find("PoiCategory_9000=Fest C\r\n"), std::string::npos) << config;
    // Fest B has index 2 and thus 9002: the refused table keeps its place in the count, and 9001
    // remains unused.
    EXPECT_NE(config.find("PoiCategory_9002=Fest B\r\n"), std::string::npos) << config;
    EXPECT_EQ(config.find("Fest D"), std::string::npos) << config;
    // Places the name would lead to if it were joined to a folder: ".." climbs from pois to the
    // program folder and from MapRegions to the card.
    for (const fs::path& outside :
         {w.f.scratch / "Fest D.csv", w.f.program / "Fest D.csv", device / "Fest D.qvf", card / "Fest D.qvf"})
        EXPECT_FALSE(fs::exists(outside)) << outside;

    using Named = std::multiset<std::tuple<std::string, int64_t, int64_t>>;
    // Positions worked out apart as in the test above; the control character of the name is
    // gone, its quotes became apostrophes and its semicolon a blank.
    const Named want = {{"EVIL 'Q' DROP TABLE<X>", 945156, 6284805},
                        {"ZEHN GRAD & 'MEHR'", 1111949, 6526010},
                        {"SUFFIX", 917358, 6017331}};
    std::vector<uint8_t> bytes;
    OnBQVFFrame frame;
    std::string error;
    ASSERT_TRUE(ReadQVFFile((card / "MapRegions" / "Fest C.qvf").string(), bytes, frame, &error)) << error;
    // Device 0 is Vestrel 5, whose maps have form 32.
    EXPECT_EQ(frame.m_formatVersion, 32u);
    std::vector<qvftest::MapPoi> found;
    ASSERT_TRUE(qvftest::ReadMapPois(bytes, frame, found, error)) << error;
    Named got;
    for (const qvftest::MapPoi& p : found) {
        EXPECT_EQ(p.poi.type, 9000) << p.poi.name;
        EXPECT_EQ(p.country, 49) << p.poi.name;
        got.insert({p.poi.name, p.poi.x, p.poi.y});
    }
    // The loop below moves through both sets in step and tests the end of got only, so the sizes
    // must be equal.
    ASSERT_EQ(got.size(), want.size());
    // Both sets are ordered by name first and the three names differ, so the pairs match even
    // where a position is off by a metre or two.
    for (auto g = got.begin(), e = want.begin(); g != got.end(); ++g, ++e) {
        EXPECT_EQ(std::get<0>(*g), std::get<0>(*e));
        EXPECT_NEAR(static_cast<double>(std::get<1>(*g)), static_cast<double>(std::get<1>(*e)), 2) << std::get<0>(*g);
        EXPECT_NEAR(static_cast<double>(std::get<2>(*g)), static_cast<double>(std::get<2>(*e)), 2) << std::get<0>(*g);
    }
    // Fest B comes after the refused table in the selection and must still have its map.
    EXPECT_TRUE(fs::exists(card / "MapRegions" / "Fest B.qvf"));
    const std::string log = ServiceFixture::Read(w.f.program / "tarvixsynctool.log");
    EXPECT_NE(log.find("Warning: table \"../Fest D\" is not a usable file name, table refused"), std::string::npos)
        << log;
}

} // namespace
