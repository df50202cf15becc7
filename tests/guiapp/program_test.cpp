// The GUI compiler started with "input.csv output.qvf log.txt": a hidden conversion into a
// version-32 map file, the log with its time prefixes, the exit status, and no database left.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

uint32_t U32(const std::string& b, size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// A work folder (the program's working folder) with TEMP and the settings file inside it.
class GuiProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "guiapp_program_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_work = pattern;
        fs::create_directories(m_work / "temp");
    }
    void TearDown() override { fs::remove_all(m_work); }

    void CopyExample(const std::string& name)
    {
        fs::copy_file(fs::path(QVF_SOURCE_DIR) / "examples/gui-speedcams-6-germany-austria.csv", m_work / name);
    }

    // Starts the program with the arguments in the work folder, standard output and error into
    // output.txt; answers its process id (-1 when it could not be started).
    pid_t Start(const std::vector<std::string>& args)
    {
        const std::string out = (m_work / "output.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<std::string> env = {"TEMP=" + (m_work / "temp").string(),
                                        "QVF_SETTINGS_FILE=" + (m_work / "settings.ini").string(),
                                        "HOME=" + m_work.string()};
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Whole stacks, so that the suppressions recognise the platform plugin's objects.
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "fast_unwind_on_malloc=0");
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("TEMP=", 0) != 0 && entry.rfind("QVF_SETTINGS_FILE=", 0) != 0 &&
                entry.rfind("HOME=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0)
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = QVF_GUI_PROGRAM;
        std::vector<std::string> copies = args;
        std::vector<char*> argv = {program.data()};
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        const fs::path before = fs::current_path();
        fs::current_path(m_work);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        fs::current_path(before);
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    // Runs the program with the arguments in the work folder; answers the exit status (-1 when
    // it did not exit normally) and keeps standard output and error in m_output.
    int Run(const std::vector<std::string>& args)
    {
        const pid_t pid = Start(args);
        if (pid < 0)
            return -2;
        int status = 0;
        waitpid(pid, &status, 0);
        m_output = ReadFile(m_work / "output.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_work;
    std::string m_output;
};

TEST_F(GuiProgramTest, ConvertsAPoiFileIntoAVersion32MapFile)
{
    CopyExample("in.csv");
    ASSERT_EQ(Run({"in.csv", "out.qvf", "log.txt"}), 0) << m_output;

    const std::string map = ReadFile(m_work / "out.qvf");
    ASSERT_GT(map.size(), 712u);
    const std::string front = {0, 0, 0, 0, 0x20, 0, 0, 0, static_cast<char>(0xDC), 0x01, 0, 0};
    EXPECT_EQ(map.substr(0, 12), front) << "zero words, version 32, header size 476";
    EXPECT_EQ(U32(map, 0x0C), 476u) << "index block right after the header";
    EXPECT_EQ(U32(map, 0x10), 0u);
    EXPECT_EQ(U32(map, 0x14), 0u);
    EXPECT_EQ(U32(map, 0x24), 5u) << "routing layers of the configuration record";
    EXPECT_EQ(map[0x2C], '\0') << "no cluster DB file name configured";
    EXPECT_EQ(std::string(map.c_str() + 0xAC), "out.qvf");
    EXPECT_EQ(U32(map, 0x13C), 3u) << "map and POI compression";
    EXPECT_EQ(map[0x140], 0);
    EXPECT_EQ(map[0x141], 0);
    EXPECT_EQ(map[0x142], 0) << "POI-only map";
    EXPECT_EQ(U32(map, 0x144), 236u);
    EXPECT_EQ(static_cast<uint8_t>(map[0x154]) | static_cast<uint8_t>(map[0x155]) << 8, 283);
    EXPECT_EQ(U32(map, 0x158), 0u) << "four zones in the configuration record";
    EXPECT_EQ(map.substr(0x15C, 476 - 0x15C), std::string(476 - 0x15C, '\0'));

    const std::vector<std::string> log = Lines(ReadFile(m_work / "log.txt"));
    ASSERT_FALSE(log.empty());
    // "HH:MM:SS " in front of every line.
    auto timed = [](const std::string& line) {
        if (line.size() < 9 || line[2] != ':' || line[5] != ':' || line[8] != ' ')
            return false;
        for (size_t i : {0, 1, 3, 4, 6, 7})
            if (line[i] < '0' || line[i] > '9')
                return false;
        return line[3] <= '5' && line[6] <= '5';
    };
    for (const std::string& line : log)
        EXPECT_TRUE(timed(line)) << line;
    auto has = [&](const std::string& text) {
        for (const std::string& line : log)
            if (line.size() > 9 && line.substr(9) == text)
                return true;
        return false;
    };
    EXPECT_TRUE(has("6 Vestrel POIs created"));
    EXPECT_TRUE(has("Index block starts at offset 0x000001DC"));
    EXPECT_TRUE(has("QVF Creator finished"));
    EXPECT_EQ(log.back().substr(9), "QVF Creator finished");
    EXPECT_FALSE(has("Logging to file: ")) << "the window's own lines stay out of the file";

    EXPECT_TRUE(fs::is_empty(m_work / "temp")) << "the temporary database folder is gone";
    EXPECT_FALSE(fs::exists(m_work / "PoiCluster.dbs"));
    EXPECT_FALSE(fs::exists(fs::path(QVF_GUI_PROGRAM).parent_path() / "PoiCluster.dbs"));
}

TEST_F(GuiProgramTest, NamesWithBlanksAndUpperCaseExtensions)
{
    CopyExample("my pois.CSV");
    ASSERT_EQ(Run({"my pois.CSV", "my map.QVF", "my log.TXT"}), 0) << m_output;
    const std::string map = ReadFile(m_work / "my map.QVF");
    ASSERT_GT(map.size(), 12u);
    EXPECT_EQ(U32(map, 4), 32u);
    EXPECT_EQ(std::string(map.c_str() + 0xAC), "my map.QVF");
    EXPECT_TRUE(fs::exists(m_work / "my log.TXT"));
}

// Names beyond ASCII reach the program as the UTF-8 bytes of the file system: each is the file
// of that name, whether its letters are Latin-1 or not.
TEST_F(GuiProgramTest, NamesBeyondAscii)
{
    struct Case {
        const char* name;
        std::string input, output, log;
    };
    const std::vector<Case> cases = {
        {"Latin-1 letters", "Blitzer Österreich.csv", "Karte für Graz.qvf", "Protokoll ä.txt"},
        {"beyond Latin-1", "Блиц камеры.csv", "карта €.qvf", "журнал Ł.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyExample(c.input);
        ASSERT_EQ(Run({c.input, c.output, c.log}), 0) << m_output;
        const std::string map = ReadFile(m_work / c.output);
        ASSERT_GT(map.size(), 712u);
        EXPECT_EQ(U32(map, 4), 32u);
        const std::string log = ReadFile(m_work / c.log);
        EXPECT_NE(log.find(" 6 Vestrel POIs created\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Parsing Vestrel POI file " + c.input + "\n"), std::string::npos) << log;
        for (const auto& e : fs::directory_iterator(m_work)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "temp" || name == "output.txt" || name == "settings.ini" || name == c.input ||
                        name == c.output || name == c.log)
                << "a file of another name: " << name;
            if (name != "temp")
                fs::remove(e.path());
        }
    }
}

TEST_F(GuiProgramTest, BadArgumentsFailAndTheLogSaysWhy)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* log; // where the error lines go, or null
    };
    const std::vector<Case> cases = {
        {"output before input", {"a.qvf", "b.csv", "c.txt"}, "c.txt"},
        {"no log file", {"a.csv", "b.qvf"}, nullptr},
        {"log file not a .txt", {"a.csv", "b.qvf", "c.log"}, nullptr},
        {"four arguments", {"a.csv", "b.qvf", "c.txt", "d.txt"}, "d.txt"},
        {"log file first", {"c.txt", "a.csv", "b.qvf"}, "c.txt"},
    };
    const std::vector<std::string> expected = {"Error in parameters!",
                                               "Please type \"CSV2QVF inputfile.csv outputfile.qvf logfile.txt\"",
                                               "You can also use absolute paths to specify the location of the files."};
    CopyExample("a.csv");
    CopyExample("b.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.args), 1) << m_output;
        for (const std::string& line : expected)
            EXPECT_NE(m_output.find(line), std::string::npos) << line;
        if (c.log != nullptr) {
            EXPECT_EQ(Lines(ReadFile(m_work / c.log)), expected);
            fs::remove(m_work / c.log);
        }
        EXPECT_FALSE(fs::exists(m_work / "a.qvf"));
        EXPECT_FALSE(fs::exists(m_work / "b.qvf"));
        EXPECT_TRUE(fs::is_empty(m_work / "temp"));
    }
}

TEST_F(GuiProgramTest, MissingInputFileFails)
{
    EXPECT_EQ(Run({"missing.csv", "out.qvf", "log.txt"}), 1) << m_output;
    EXPECT_EQ(Lines(ReadFile(m_work / "log.txt")),
              std::vector<std::string>{"ERROR: Cannot open input file missing.csv!"});
    EXPECT_FALSE(fs::exists(m_work / "out.qvf"));
}

// A POI file whose reading fails is a failed conversion, not one without POIs: status 1 and the
// log names the file.
TEST_F(GuiProgramTest, PoiFileWhoseReadingFailsFails)
{
    fs::create_symlink("/proc/self/mem", m_work / "unreadable.csv"); // every read of it fails (EIO)
    EXPECT_EQ(Run({"unreadable.csv", "out.qvf", "log.txt"}), 1) << m_output;
    const std::string log = ReadFile(m_work / "log.txt");
    EXPECT_NE(
        log.find(" ERROR: Reading the POI file unreadable.csv failed after line 0: the rows after it are missing!\n"),
        std::string::npos)
        << log;
    EXPECT_TRUE(fs::is_empty(m_work / "temp"));
}

// A run stopped by SIGTERM (the sync tool or a session that ends) leaves no temporary cluster
// database behind, keeps the previous map, says so in its log and ends by the signal.
TEST_F(GuiProgramTest, StoppedRunLeavesNothingBehind)
{
    {
        // Rows enough for a run that lasts well beyond the signal.
        std::ofstream out(m_work / "big.csv", std::ios::binary);
        out << "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
               "NationalImportance;SourceID\n";
        for (int i = 0; i < 50000; ++i)
            out << "DEU;5000;Blitzer " << i << ";10115;Berlin;Hauptstr.;5;" << 6 + i % 800 / 100.0 << ";"
                << 47 + i % 700 / 100.0 << ";;1;" << i << "\n";
    }
    {
        std::ofstream old(m_work / "out.qvf", std::ios::binary);
        old << "previous map";
    }
    const pid_t pid = Start({"big.csv", "out.qvf", "log.txt"});
    ASSERT_GT(pid, 0);
    // The POI file is being read (its folder and database are made by then).
    const auto reading = [&] {
        return ReadFile(m_work / "log.txt").find(" Parsing Vestrel POI file big.csv\n") != std::string::npos;
    };
    while (!reading() && ::waitpid(pid, nullptr, WNOHANG) == 0)
        ::usleep(1000);
    ASSERT_TRUE(reading()) << "the run ended before it read its POI file";
    ASSERT_FALSE(fs::is_empty(m_work / "temp"));
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << " (the run was not stopped)";
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(fs::is_empty(m_work / "temp")) << "the temporary cluster database folder is gone";
    for (const auto& e : fs::directory_iterator(m_work))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    EXPECT_EQ(ReadFile(m_work / "out.qvf"), "previous map");
    EXPECT_NE(ReadFile(m_work / "log.txt").find(" ERROR: Run stopped by signal 15 (Terminated)!\n"), std::string::npos);
}

// The map and the log are never a file the run reads (nor a link to one), and a log that cannot
// be written stops the run before anything is written: status 1, the cause on standard error.
TEST_F(GuiProgramTest, RefusedTargetsAndLogsLeaveTheInputAlone)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Made before the run: "symlink" and "hardlink" name the link and its target, "dir" a folder.
        std::vector<std::array<std::string, 3>> setup;
        const char* error;  // a line of standard error
        const char* logged; // the whole log file afterwards, or null when it must not be written
    };
    const std::vector<Case> cases = {
        {"log a symbolic link to the input",
         {"in.csv", "out.qvf", "log.txt"},
         {{"symlink", "log.txt", "in.csv"}},
         "ERROR: The log file log.txt is the input file in.csv!",
         nullptr},
        {"log a hard link to the input",
         {"in.csv", "out.qvf", "log.txt"},
         {{"hardlink", "log.txt", "in.csv"}},
         "ERROR: The log file log.txt is the input file in.csv!",
         nullptr},
        {"map a symbolic link to the input",
         {"in.csv", "out.qvf", "log.txt"},
         {{"symlink", "out.qvf", "in.csv"}},
         "ERROR: The target out.qvf is the input file in.csv!",
         "ERROR: The target out.qvf is the input file in.csv!\n"},
        {"map a hard link to the input",
         {"in.csv", "out.qvf", "log.txt"},
         {{"hardlink", "out.qvf", "in.csv"}},
         "ERROR: The target out.qvf is the input file in.csv!",
         "ERROR: The target out.qvf is the input file in.csv!\n"},
        {"log in a missing folder",
         {"in.csv", "out.qvf", "missing/log.txt"},
         {},
         "ERROR: Cannot write the log file missing/log.txt (No such file or directory)!",
         nullptr},
        {"log a folder",
         {"in.csv", "out.qvf", "logs.txt"},
         {{"dir", "logs.txt", ""}},
         "ERROR: The log file logs.txt is not a regular file!",
         nullptr},
        {"log where nobody may create files",
         {"in.csv", "out.qvf", "/proc/qvf-gui-log.txt"},
         {},
         "ERROR: Cannot write the log file /proc/qvf-gui-log.txt",
         nullptr},
        {"error lines of a bad command line never go into an input",
         {"in.csv", "log.txt"},
         {{"symlink", "log.txt", "in.csv"}},
         "Error in parameters!",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyExample("in.csv");
        const std::string input = ReadFile(m_work / "in.csv");
        for (const auto& step : c.setup) {
            if (step[0] == "symlink")
                fs::create_symlink(step[2], m_work / step[1]);
            else if (step[0] == "hardlink")
                fs::create_hard_link(m_work / step[2], m_work / step[1]);
            else
                fs::create_directory(m_work / step[1]);
        }
        EXPECT_EQ(Run(c.args), 1) << m_output;
        EXPECT_NE(m_output.find(c.error), std::string::npos) << m_output;
        EXPECT_EQ(ReadFile(m_work / "in.csv"), input) << "the input is untouched";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_work / "in.csv")));
        if (c.logged != nullptr)
            EXPECT_EQ(ReadFile(m_work / "log.txt"), c.logged);
        else
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(m_work / "log.txt")) &&
                         !fs::equivalent(m_work / "log.txt", m_work / "in.csv"))
                << "no log written";
        EXPECT_FALSE(fs::exists(m_work / "temp") && !fs::is_empty(m_work / "temp"));
        // No map: the name is free, or still the input.
        EXPECT_TRUE(!fs::exists(m_work / "out.qvf") || fs::equivalent(m_work / "out.qvf", m_work / "in.csv"));
        for (const auto& e : fs::directory_iterator(m_work))
            if (e.path().filename() != "temp")
                fs::remove_all(e.path());
    }
}

} // namespace
