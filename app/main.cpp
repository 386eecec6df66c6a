// Entry point: the desktop starts the program with the launch URL as the
// first argument.
#include "app/VtdlMain.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    // Compiled in per executable: the staging folder of the build tree or the
    // real installation folder.
    platform::set_install_dir_constant(VTDL_INSTALL_DIR_CONSTANT);
    return vtdl::run_main(argc, argv);
}
