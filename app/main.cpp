// Entry point: the desktop starts the program with the launch URL as the
// first argument. The installation folder is the program's own (see
// VtdlInstallation), so nothing is registered here.
#include "app/VtdlMain.h"

int main(int argc, char** argv)
{
    return vtdl::run_main(argc, argv);
}
