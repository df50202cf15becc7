/*
 * Runs CeResetMain with this build's back end and exits with its status.
 */
#include "cereset/SoftReset.h"

int main(int argc, char** argv)
{
    return CeResetMain(argc, argv, SystemResetBackend());
}
