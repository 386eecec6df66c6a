// The check of the launch URL and what a launch is made of: the preferences
// and the server configuration. The URL is untrusted; a refused one is only
// logged (never its contents: the session identifier is a credential).
#pragma once

#include "app/VtdlPreferences.h"
#include "app/VtdlServerConfiguration.h"

#include <memory>

namespace vtdl {

class VtdlLaunchUrl {
public:
    std::unique_ptr<VtdlPreferences> preferences;
    std::unique_ptr<VtdlServerConfiguration> server;

    // Reads the launch URL from argv[1]. On refusal logs the reason (an
    // unusable server URL has none) and returns false. Switches debug
    // messages on when the launch asks for them.
    bool load(int argc, const char* const* argv);

private:
    bool load_server(const QUrlQuery& query);
};

}  // namespace vtdl
