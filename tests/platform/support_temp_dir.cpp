/*
 * Creates a uniquely named directory under /tmp and deletes it with its contents on destruction.
 */
#include "support_temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TempDir::TempDir()
{
    std::string templ = "/tmp/vtdl-platform-test-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Restores owner access first, since removing entries needs write and search permission;
    // errors go to ec, so the destructor does not throw on them.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
}
