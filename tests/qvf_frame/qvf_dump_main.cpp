// qvf_dump FILE...: prints the frame of each QVF map file, annotated.
#include <cstdio>
#include <string>

#include "qvf_dump.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qvf_dump file.qvf...\n");
        return 2;
    }
    int rc = 0;
    for (int i = 1; i < argc; ++i) {
        std::string text;
        if (!qvftest::DumpQVF(argv[i], text))
            rc = 1;
        std::fputs(text.c_str(), stdout);
    }
    return rc;
}
