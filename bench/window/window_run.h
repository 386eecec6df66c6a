// One whole download in this process, as the program does it: the real main
// window offscreen against the staged proxy and a server root, the folder
// dialog and the message boxes answered as a user would. The marks it takes
// and the figures it measures go to a result file as key=value lines.
#pragma once

#include <string>

namespace benchwin {

struct WindowRunArgs {
    std::string session;      // session identifier, a folder below <root>/sessions
    std::string server_root;  // ZRP_SERVER_ROOT of the proxy
    std::string destination;  // the folder chosen in the folder dialog
    std::string data_home;    // XDG_DATA_HOME: log, proxy log, records
    std::string result_file;
    bool table_style = false;
    int timeout_s = 1200;
};

// Returns the process exit code: 0 when the download completed.
int run_window(const WindowRunArgs& args);

}  // namespace benchwin
