// The console program under faults: hostile targets, inputs that are no files, interrupted and
// concurrent runs, failures whose cause must reach the console.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "console_test_support.h"

namespace fs = std::filesystem;

namespace {

// Rows appended to this header need 13 semicolons for its 14 columns. In
// "DEU;5000;Erste;;;;;13.4;52.5;;0;;;" the five semicolons after the name leave postal code, city,
// street and house number empty, so 13.4 lands in Longitude.
const char kStandardHeader[] =
    "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;NationalImportance;"
    "SourceID;ExtentionContentType;ExtentionContent\n";

// A file that is missing or cannot be opened gives an empty string and no error. Comparing the
// result with non-empty text therefore also catches a file that was deleted.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Uses lstat, not stat, so a symbolic link is reported as S_IFLNK and not as the thing it points
// to. A missing path gives 0, which equals none of the S_IF constants the checks compare with.
mode_t TypeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Leaves a socket node at the path: bind creates the file system entry, and closing the descriptor
// does not remove it.
bool MakeSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The comparison is >= and not > because one byte of sun_path has to stay free for the
    // terminating zero. That zero comes from the value-initialised addr, as the copy below adds
    // none.
    if (fd < 0 || path.size() >= sizeof(addr.sun_path))
        return false;
    std::copy(path.begin(), path.end(), addr.sun_path);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

// True when the file is a map whose POI names are exactly these (in any order).
::testing::AssertionResult MapWithNames(const std::string& file, std::multiset<std::string> names)
{
    std::vector<MapPoi> pois;
    std::string error;
    if (!ReadMapPois(file, pois, error))
        return ::testing::AssertionFailure() << file << ": " << error;
    // A multiset ignores order but counts duplicates, so a map holding CAFE twice does not match
    // one expected CAFE.
    std::multiset<std::string> found;
    for (const MapPoi& p : pois)
        found.insert(p.poi.name);
    if (found != names)
        return ::testing::AssertionFailure() << file << " holds other POIs";
    return ::testing::AssertionSuccess();
}

// Names of the entries of a folder that are temporary map files ("....tmp").
std::vector<std::string> TempMaps(const std::string& folder)
{
    std::vector<std::string> found;
    for (const std::string& e : ScratchFolder::Entries(folder)) {
        // The length test has to come first: for a name shorter than four characters the unsigned
        // subtraction would wrap and compare would throw. A name that is just ".tmp" is not
        // counted.
        if (e.size() > 4 && e.compare(e.size() - 4, 4, ".tmp") == 0)
            found.push_back(e);
    }
    return found;
}

// One row of the target table. The loop calls prepare first, passes its answer to the program as
// -o and to line as the target, and calls check once the program has ended.
struct TargetCase {
    const char* name;
    // Prepares the work folder and answers the -o value.
    std::function<std::string(const ScratchFolder& work, const std::string& input)> prepare;
    // Any status other than 0 also makes the loop demand "Exit code: 0x40000000" as the last
    // console line, so a row with another failing status would need that check changed.
    int status;
    std::function<std::string(const std::string& target, const std::string& input)> line; // must appear
    // Checks what the work folder holds afterwards.
    std::function<void(const ScratchFolder& work, const std::string& input)> check;
};

TEST(Faults, HostileTargetsTable)
{
    const std::string valid = ReadAll(Fixture("pois-2-standard-valid.csv"));
    // The check functions below capture this set and the input text by reference, so both must be
    // declared ahead of the table and live until the loop is done.
    const std::multiset<std::string> validNames = {"CAFE", "RADAR"};
    auto notRegular = [](const std::string& target, const std::string&) {
        return "ERROR: The target " + target + " is not a regular file!";
    };
    auto isInput = [](const std::string& target, const std::string& input) {
        return "ERROR: The target " + target + " is the input file " + input + "!";
    };
    std::vector<TargetCase> cases = {
        {"a FIFO",
         [](const ScratchFolder& w, const std::string&) {
             ::mkfifo(w.File("out.qvf").c_str(), 0600);
             return w.File("out.qvf");
         },
         4, notRegular,
         [](const ScratchFolder& w, const std::string&) { EXPECT_EQ(TypeOf(w.File("out.qvf")), S_IFIFO); }},
        {"a socket",
         [](const ScratchFolder& w, const std::string&) {
             // Checked here because a scratch path too long for a socket address would leave no
             // socket, and the row would then fail for a misleading reason.
             EXPECT_TRUE(MakeSocket(w.File("out.qvf")));
             return w.File("out.qvf");
         },
         4, notRegular,
         [](const ScratchFolder& w, const std::string&) { EXPECT_EQ(TypeOf(w.File("out.qvf")), S_IFSOCK); }},
        {"a folder",
         [](const ScratchFolder& w, const std::string&) {
             fs::create_directory(w.File("out.qvf"));
             return w.File("out.qvf");
         },
         4, notRegular,
         [](const ScratchFolder& w, const std::string&) { EXPECT_EQ(TypeOf(w.File("out.qvf")), S_IFDIR); }},
        {"a link to a FIFO",
         [](const ScratchFolder& w, const std::string&) {
             ::mkfifo(w.File("pipe").c_str(), 0600);
             // A relative link is resolved from the folder that holds it, so this one names the
             // FIFO in the work folder whatever the current folder is.
             fs::create_symlink("pipe", w.File("out.qvf"));
             return w.File("out.qvf");
         },
         4, notRegular,
         [](const ScratchFolder& w, const std::string&) {
             // Link and FIFO are checked separately: a rename onto out.qvf would replace the link,
             // while a rename onto the resolved path would replace the FIFO.
             EXPECT_EQ(TypeOf(w.File("out.qvf")), S_IFLNK);
             EXPECT_EQ(TypeOf(w.File("pipe")), S_IFIFO);
         }},
        {"a link to a regular file is written through",
         [](const ScratchFolder& w, const std::string&) {
             // The old content is no map, so the check can only succeed if the run really replaced
             // what the link points to.
             w.Write("maps/real.qvf", "old map");
             fs::create_symlink("maps/real.qvf", w.File("out.qvf"));
             return w.File("out.qvf");
         },
         0, nullptr,
         [&](const ScratchFolder& w, const std::string&) {
             EXPECT_EQ(TypeOf(w.File("out.qvf")), S_IFLNK);
             EXPECT_EQ(fs::read_symlink(w.File("out.qvf")), "maps/real.qvf");
             EXPECT_TRUE(MapWithNames(w.File("maps/real.qvf"), validNames));
             // The loop's own search for temporary maps lists just the top level of the work
             // folder, so this folder is checked here for leftovers.
             EXPECT_EQ(ScratchFolder::Entries(w.File("maps")), std::vector<std::string>{"real.qvf"});
         }},
        {"a link naming nothing yet creates the file it names",
         [](const ScratchFolder& w, const std::string&) {
             fs::create_directory(w.File("maps"));
             // The folder exists but the file does not, so the link dangles. Unlike the previous
             // row it holds an absolute path, which covers the other way of resolving a link.
             fs::create_symlink(w.File("maps/new.qvf"), w.File("out.qvf"));
             return w.File("out.qvf");
         },
         0, nullptr,
         [&](const ScratchFolder& w, const std::string&) {
             EXPECT_EQ(TypeOf(w.File("out.qvf")), S_IFLNK);
             EXPECT_TRUE(MapWithNames(w.File("maps/new.qvf"), validNames));
         }},
        {"a link planted at the former temporary name is left alone",
         [](const ScratchFolder& w, const std::string&) {
             w.Write("victim.txt", "precious");
             // Opening out.qvf.tmp for writing would follow this link and overwrite victim.txt.
             // The row passes only if the text, the link and the new map are all there afterwards.
             fs::create_symlink("victim.txt", w.File("out.qvf.tmp"));
             return w.File("out.qvf");
         },
         0, nullptr,
         [&](const ScratchFolder& w, const std::string&) {
             EXPECT_EQ(ReadAll(w.File("victim.txt")), "precious");
             EXPECT_EQ(TypeOf(w.File("out.qvf.tmp")), S_IFLNK);
             EXPECT_TRUE(MapWithNames(w.File("out.qvf"), validNames));
         }},
        {"a folder name that does not exist yet",
         [](const ScratchFolder& w, const std::string&) { return w.File("maps/"); }, 4,
         [](const std::string& target, const std::string&) {
             return "ERROR: The target " + target + " names a folder, not a file!";
         },
         [](const ScratchFolder& w, const std::string&) { EXPECT_FALSE(fs::exists(w.File("maps"))); }},
        {"an empty name", [](const ScratchFolder&, const std::string&) { return std::string(); }, 4,
         [](const std::string&, const std::string&) { return std::string("ERROR: The target file name is empty!"); },
         [](const ScratchFolder& w, const std::string&) {
             // The folder "in" holds the input that the loop wrote, so finding it alone means that
             // the run created nothing here.
             EXPECT_EQ(ScratchFolder::Entries(w.Path()), std::vector<std::string>{"in"});
         }},
        {"the input itself", [](const ScratchFolder&, const std::string& input) { return input; }, 4, isInput,
         [&](const ScratchFolder&, const std::string& input) { EXPECT_EQ(ReadAll(input), valid); }},
        {"a hard link to the input",
         [](const ScratchFolder& w, const std::string& input) {
             // The two paths differ as text but share one inode, so comparing names, even resolved
             // ones, would not reveal that writing the target destroys the input.
             fs::create_hard_link(input, w.File("out.qvf"));
             return w.File("out.qvf");
         },
         4,
         [](const std::string& target, const std::string& input) {
             return "ERROR: The target " + target + " is the input file " + input + "!";
         },
         [&](const ScratchFolder&, const std::string& input) { EXPECT_EQ(ReadAll(input), valid); }},
    };
    // Creating a device node normally needs root, so the row is added only then and other users
    // run the table without it.
    if (::geteuid() == 0) {
        cases.push_back(
            {"a device node",
             [](const ScratchFolder& w, const std::string&) {
                 EXPECT_EQ(::mknod(w.File("out.qvf").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
                 return w.File("out.qvf");
             },
             4, notRegular,
             [](const ScratchFolder& w, const std::string&) { EXPECT_EQ(TypeOf(w.File("out.qvf")), S_IFCHR); }});
    }
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Temporary data and output get separate folders, new for each row. The first must be
        // empty at the end, while the second is judged by the row's own check.
        ScratchFolder temp;
        ScratchFolder work;
        // Must come before prepare: one row returns this file as its target and another makes a
        // hard link to it.
        const std::string input = work.Write("in/pois.csv", valid);
        const std::string target = c.prepare(work, input);
        ProgramOptions options;
        // Opening a FIFO that has no reader for writing blocks, so a program that tried it would
        // hang. The limit turns that into a failed check.
        options.timeoutSeconds = 60;
        const ProgramRun run = RunProgram({"-i", input, "-o", target}, temp.Path(), work.Path(), options);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, c.status) << run.LastLine();
        // Rows that expect no message pass nullptr, which makes an empty std::function that tests
        // false here. Calling it would throw std::bad_function_call.
        if (c.line) {
            EXPECT_TRUE(run.Contains(c.line(target, input))) << "missing: " << c.line(target, input);
        }
        if (c.status != 0) {
            EXPECT_EQ(run.LastLine(), "Exit code: 0x40000000");
        }
        c.check(work, input);
        EXPECT_TRUE(TempMaps(work.Path()).size() <= 1u); // only the planted link of one case
        // Holds for refused targets as well as for successful runs: no row may leave a private
        // folder behind.
        EXPECT_TRUE(ScratchFolder::Entries(temp.Path()).empty());
    }
}

struct InputCase {
    const char* name;
    std::vector<std::string> args; // "@fifo" and "@device" stand for the prepared files
    int status;
    std::vector<std::string> lines;
};

TEST(Faults, InputsThatAreNoFilesTable)
{
    // An unusable -i ends the run with 4 only when no other input is left: in the third row the
    // valid file still yields its 2 POIs and status 0. The rows for -v and -vs end with 3, shown
    // on the console as 0x30000000.
    const std::vector<InputCase> cases = {
        {"-i a FIFO", {"-i", "@fifo"}, 4, {"File not found!", "Exit code: 0x40000000"}},
        {"-i a device", {"-i", "@device"}, 4, {"File not found!", "Exit code: 0x40000000"}},
        {"-i a FIFO beside a file",
         {"-i", "@fifo", "-i", "@valid", "-o", "@out"},
         0,
         {"File not found!", "2 POIs created"}},
        {"-vs a FIFO", {"-vs", "@fifo"}, 3, {"Exit code: 0x30000000"}},
        {"-v a FIFO", {"-v", "@fifo"}, 3, {"Exit code: 0x30000000"}},
        {"-v a device", {"-v", "@device"}, 3, {"Exit code: 0x30000000"}},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder temp;
        ScratchFolder work;
        // Created for the device rows too, so that the closing check on its type holds for each
        // row.
        ASSERT_EQ(::mkfifo(work.File("pois.csv").c_str(), 0600), 0);
        std::vector<std::string> args;
        // The table cannot contain real paths, because the scratch folder is new for each row.
        // Placeholders are swapped only on an exact match, and other arguments pass unchanged.
        for (const std::string& a : c.args) {
            if (a == "@fifo")
                args.push_back(work.File("pois.csv"));
            else if (a == "@device")
                args.push_back("/dev/zero"); // would be read as endless data
            else if (a == "@valid")
                args.push_back(Fixture("pois-2-standard-valid.csv"));
            else if (a == "@out")
                args.push_back(work.File("out.qvf"));
            else
                args.push_back(a);
        }
        ProgramOptions options;
        // Nothing ever writes to the FIFO, so a plain open for reading would wait without end.
        // Reaching the limit is reported as a blocked program.
        options.timeoutSeconds = 30;
        const ProgramRun run = RunProgram(args, temp.Path(), work.Path(), options);
        EXPECT_FALSE(run.timedOut) << "the program blocked";
        EXPECT_EQ(run.status, c.status);
        for (const std::string& l : c.lines)
            EXPECT_TRUE(run.Contains(l)) << "missing: " << l;
        EXPECT_EQ(TypeOf(work.File("pois.csv")), S_IFIFO);
    }
}

// The signal is used twice: it is sent to the held program and then expected as the signal the run
// ended by, so cleaning up and exiting with an ordinary status would not pass.
struct SignalCase {
    int signal;
    const char* line;
};

// A run stopped at the moment both the cluster database and the temporary map exist.
TEST(Faults, SignalsStopTheRunAndCleanUpTable)
{
    const std::vector<SignalCase> cases = {
        {SIGTERM, "ERROR: Run stopped by signal 15 (Terminated)!"},
        {SIGINT, "ERROR: Run stopped by signal 2 (Interrupt)!"},
        {SIGHUP, "ERROR: Run stopped by signal 1 (Hangup)!"},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.line);
        ScratchFolder temp;
        ScratchFolder work;
        // The marker file gets its own folder because the contents of the other two are compared
        // exactly.
        ScratchFolder hold;
        ProgramOptions options;
        // With this setting the program creates the named file when it reaches the publish step
        // and waits there. Removing the file lets it go on, as the test of concurrent runs does.
        options.environment = {{"QVF_TEST_HOLD", "publish:" + hold.File("here")}};
        StartedProgram program({"-i", Fixture("pois-2-standard-valid.csv"), "-o", work.File("out.qvf")}, temp.Path(),
                               work.Path(), options);
        // An assertion, not an expectation: without the marker the signal would arrive at an
        // unknown moment and the checks below would prove nothing.
        ASSERT_TRUE(WaitForFile(hold.File("here"), 120));
        // The run's private folder with its database and the temporary map are there.
        const std::vector<std::string> folders = ScratchFolder::Entries(temp.Path());
        ASSERT_EQ(folders.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(folders[0].rfind("QVFCreator-", 0), 0u);
        EXPECT_EQ(ScratchFolder::Entries(temp.File(folders[0])), std::vector<std::string>{"db.dbs"});
        // The temporary map lies beside the target and not in the temporary folder, so cleaning up
        // has to cover both places.
        EXPECT_EQ(TempMaps(work.Path()).size(), 1u);

        program.Signal(c.signal);
        const ProgramRun run = program.Wait(60);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_TRUE(run.Contains(c.line));
        EXPECT_TRUE(ScratchFolder::Entries(temp.Path()).empty());
        EXPECT_TRUE(ScratchFolder::Entries(work.Path()).empty()); // neither map nor temporary map
    }
}

TEST(Faults, NextRunRemovesTheDebrisOfAKilledRun)
{
    ScratchFolder temp;
    ScratchFolder work;
    ScratchFolder hold;
    // Entries that are not debris of a dead run stay: other names, and a live process (1).
    temp.Write("QVFCreator-other/db.dbs", "not ours");
    // The number after the prefix is read as a process id. Process 1 always runs, so this folder
    // must be kept, while "other" in the entry above is no number at all.
    temp.Write("QVFCreator-1-abcdef/db.dbs", "a live process");
    const std::string target = work.File("out.qvf");
    {
        ProgramOptions options;
        options.environment = {{"QVF_TEST_HOLD", "publish:" + hold.File("here")}};
        StartedProgram program({"-i", Fixture("pois-2-standard-valid.csv"), "-o", target}, temp.Path(), work.Path(),
                               options);
        ASSERT_TRUE(WaitForFile(hold.File("here"), 120));
        // SIGKILL cannot be caught, so the program gets no chance to clean up and its debris is
        // certain to remain.
        program.Signal(SIGKILL);
        const ProgramRun killed = program.Wait(60);
        EXPECT_EQ(killed.signal, SIGKILL);
    }
    // The two planted folders plus the one of the killed run. This proves there is something for
    // the next run to remove.
    EXPECT_EQ(ScratchFolder::Entries(temp.Path()).size(), 3u);
    EXPECT_EQ(TempMaps(work.Path()).size(), 1u);

    // Started without the hold setting, so it runs to its end. It uses the same temporary folder
    // and target, which is where the debris lies.
    const ProgramRun next =
        RunProgram({"-i", Fixture("pois-2-standard-valid.csv"), "-o", target}, temp.Path(), work.Path());
    EXPECT_EQ(next.status, 0);
    // Vectors are compared in order, so the names are listed sorted: "1" comes before "other".
    EXPECT_EQ(ScratchFolder::Entries(temp.Path()),
              (std::vector<std::string>{"QVFCreator-1-abcdef", "QVFCreator-other"}));
    EXPECT_EQ(ScratchFolder::Entries(work.Path()), std::vector<std::string>{"out.qvf"});
    EXPECT_TRUE(MapWithNames(target, {"CAFE", "RADAR"}));
}

// Two compiles of different inputs to one target: the run that renames last wins, with its
// whole map, and both succeed.
TEST(Faults, ConcurrentRunsToOneTargetPublishWholeMaps)
{
    ScratchFolder temp;
    ScratchFolder work;
    ScratchFolder hold;
    const std::string target = work.File("out.qvf");
    const std::string first =
        work.Write("first.csv", std::string(kStandardHeader) + "DEU;5000;Erste;;;;;13.4;52.5;;0;;;\n");
    const std::string second =
        work.Write("second.csv", std::string(kStandardHeader) + "DEU;5000;Zweite;;;;;13.4;52.5;;0;;;\n"
                                                                "DEU;5000;Dritte;;;;;13.5;52.6;;0;;;\n");
    ProgramOptions options;
    options.environment = {{"QVF_TEST_HOLD", "publish:" + hold.File("here")}};
    // This run has its map ready but unpublished when the second one starts, which fixes the order
    // of the two renames without relying on timing.
    StartedProgram held({"-i", first, "-o", target}, temp.Path(), work.Path(), options);
    ASSERT_TRUE(WaitForFile(hold.File("here"), 120));

    const ProgramRun other = RunProgram({"-i", second, "-o", target}, temp.Path(), work.Path());
    EXPECT_EQ(other.status, 0);
    // Checked while the first run is still held: the second map must be complete on its own, with
    // both of its POIs.
    EXPECT_TRUE(MapWithNames(target, {"ZWEITE", "DRITTE"}));

    // Removing the marker releases the held run, which now publishes over the map of the other
    // one.
    fs::remove(hold.File("here"));
    const ProgramRun last = held.Wait(60);
    EXPECT_EQ(last.status, 0);
    // Only ERSTE may remain, as publishing replaces the map and does not merge it. It also shows
    // that the second run left the waiting run's files alone.
    EXPECT_TRUE(MapWithNames(target, {"ERSTE"}));
    EXPECT_TRUE(TempMaps(work.Path()).empty());
}

// A run that fails for a reason the driver reports only in general terms shows the line that
// caused it right before "Internal Error occured!".
TEST(Faults, TheCauseOfAFailureIsShown)
{
    ScratchFolder temp;
    ScratchFolder work;
    ProgramOptions options;
    options.fileSizeLimit = 8192; // every file beyond 8 KiB fails to grow, as on a full disk
    const ProgramRun run =
        RunProgram({"-i", SourceFile("examples/speedcams-6-germany-austria.csv"), "-o", work.File("out.qvf")},
                   temp.Path(), work.Path(), options);
    EXPECT_EQ(run.status, 4);
    // Must stop the test on failure: with fewer than three lines the unsigned index size() - 3
    // below would wrap.
    ASSERT_GE(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[run.lines.size() - 2], "Internal Error occured!");
    const std::string& cause = run.lines[run.lines.size() - 3];
    // Either the program or the database library may hit the size limit first, so both styles of
    // message are accepted as the cause.
    EXPECT_TRUE(cause.rfind("ERROR", 0) == 0 || cause.rfind("GigaBase error", 0) == 0) << cause;
    // The file could be created and only failed to grow, so the advice about permissions would be
    // misleading here. The next test covers the case where it belongs.
    EXPECT_FALSE(run.Contains("Cannot write file to current folder, check permissions!"));
    EXPECT_TRUE(ScratchFolder::Entries(temp.Path()).empty());
    EXPECT_TRUE(ScratchFolder::Entries(work.Path()).empty());
}

TEST(Faults, OnlyAnUncreatableFileIsAPermissionsProblem)
{
    ScratchFolder temp;
    ScratchFolder work;
    // A folder that cannot exist: its parent is a file (even root cannot create the map).
    work.Write("plain.txt", "a file");
    // The path treats a plain file as a folder, so creating the map fails with "not a directory"
    // and does not depend on the user's rights.
    const ProgramRun run = RunProgram(
        {"-i", Fixture("pois-2-standard-valid.csv"), "-o", work.File("plain.txt/out.qvf")}, temp.Path(), work.Path());
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(run.Contains("Cannot write file to current folder, check permissions!"));
    EXPECT_TRUE(run.Contains("Map file: " + work.File("plain.txt/out.qvf")));
    // The file standing in the way must not be replaced by a folder or emptied.
    EXPECT_EQ(ReadAll(work.File("plain.txt")), "a file");
}

} // namespace
