// The console compiler's stand-ins for the functions of the PostgreSQL client and the mail
// library (QVFCreatorCustomerApp/DelayLoad.cpp), linked into this test as into the program:
// neither library is loaded before one of its functions is called, and then the calls reach it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <curl/curl.h>
#include <libpq-fe.h>

namespace {

// Whether a file whose name holds `name` is mapped into this process.
bool Mapped(const char* name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

size_t NoPayload(char*, size_t, size_t, void*)
{
    return 0;
}

TEST(DelayLoadTest, PostgreSqlClientLoadsAtItsFirstCall)
{
    EXPECT_FALSE(Mapped("libpq.so"));
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse("host=127.0.0.1 port=5999 dbname=borders", &error);
    ASSERT_NE(options, nullptr) << (error ? error : "");
    EXPECT_TRUE(Mapped("libpq.so"));
    std::map<std::string, std::string> given;
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o)
        if (o->val != nullptr)
            given[o->keyword] = o->val;
    PQconninfoFree(options);
    EXPECT_EQ(given["host"], "127.0.0.1");
    EXPECT_EQ(given["port"], "5999");
    EXPECT_EQ(given["dbname"], "borders");

    // A keyword without its value: no options, the library's reason.
    EXPECT_EQ(PQconninfoParse("host", &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("host"), std::string::npos) << error;
    PQfreemem(error);

    // Nobody listens on port 1 of this machine: a connection that failed, with a reason.
    const char* const keys[] = {"host", "port", "connect_timeout", nullptr};
    const char* const values[] = {"127.0.0.1", "1", "2", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(PQstatus(conn), CONNECTION_BAD);
    EXPECT_NE(std::string(PQerrorMessage(conn)), "");
    PQfinish(conn);
}

TEST(DelayLoadTest, MailLibraryLoadsAtItsFirstCall)
{
    EXPECT_FALSE(Mapped("libcurl.so"));
    EXPECT_STREQ(curl_easy_strerror(CURLE_OK), "No error");
    EXPECT_TRUE(Mapped("libcurl.so"));
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    curl_slist* to = curl_slist_append(nullptr, "<maps@example.org>");
    ASSERT_NE(to, nullptr);
    // An option of each kind of value the event mail sets: text, list, function, pointer, number.
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_URL, "smtp://127.0.0.1:1"), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, to), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_READFUNCTION, &NoPayload), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_READDATA, nullptr), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 2L), CURLE_OK);
    // A number outside its option's values is refused: it reached the library as that number.
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_USE_SSL, 99L), CURLE_BAD_FUNCTION_ARGUMENT);
    // Nobody listens on port 1: the URL went through.
    EXPECT_EQ(curl_easy_perform(curl), CURLE_COULDNT_CONNECT);
    curl_slist_free_all(to);
    curl_easy_cleanup(curl);
}

// The program itself: the dynamic loader lists neither library among those it loads at start.
TEST(DelayLoadTest, ConsoleProgramStartsWithoutEitherLibrary)
{
    const std::string command = std::string("LD_TRACE_LOADED_OBJECTS=1 '") + QVF_CONSOLE_PROGRAM + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listed;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        listed += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_NE(listed.find("libsqlite3.so"), std::string::npos) << listed; // what it does load
    EXPECT_EQ(listed.find("libpq.so"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("libcurl.so"), std::string::npos) << listed;
}

} // namespace
