#include <QString>
#include <gtest/gtest.h>
#include <lzma.h>
#include <sqlite3.h>

// The toolchain and the libraries the compiler builds on are usable.
TEST(BuildSmoke, LibrariesAreLinked)
{
    EXPECT_EQ(QString::fromLatin1("abc").toUpper().toStdString(), "ABC");
    EXPECT_NE(sqlite3_libversion_number(), 0);
    EXPECT_NE(lzma_version_number(), 0u);
}
