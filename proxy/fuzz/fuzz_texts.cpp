// libFuzzer entry: texts a server or its operator hands the proxy. The input
// is cut at its first NUL bytes into the fields of a directory entry (name,
// owner, group, link target, size and mode bytes) and the rest is read as a
// servers.ini. Every listing line must stay one printable line, and the
// partial name of any name must be no final name of the same folder.
#include "proxy/IniFile.h"
#include "proxy/ListingFormatter.h"
#include "proxy/PartName.h"
#include "proxy/server/ServerLocation.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fields_of(const std::uint8_t* data, std::size_t size, std::size_t count, std::string& rest) {
    std::vector<std::string> out;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    while (out.size() < count && p <= end) {
        const char* nul = static_cast<const char*>(std::memchr(p, '\0', static_cast<std::size_t>(end - p)));
        const char* stop = nul ? nul : end;
        out.emplace_back(p, stop);
        p = stop + 1;
    }
    while (out.size() < count) out.emplace_back();
    rest = p < end ? std::string(p, end) : std::string();
    return out;
}

void check_lines(const std::vector<proxy::DirectoryEntry>& entries) {
    auto sink = [](const std::string& line) {
        if (!proxy::ListingFormatter::is_listable(line)) std::abort();
    };
    proxy::ListingFormatter::ls(entries, true, sink);
    proxy::ListingFormatter::dir(entries, "a/b", 12345, sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string rest;
    const std::vector<std::string> f = fields_of(data, size, 5, rest);
    proxy::DirectoryEntry e;
    e.name = f[0];
    e.owner = f[1];
    e.group = f[2];
    e.link_target = f[3];
    const std::uint32_t modes[] = {S_IFREG, S_IFDIR, S_IFLNK, S_IFCHR, S_IFBLK, S_IFIFO, S_IFSOCK};
    const unsigned char m = f[4].empty() ? 0 : static_cast<unsigned char>(f[4][0]);
    e.mode = modes[m % 7] | (f[4].size() > 1 ? static_cast<unsigned char>(f[4][1]) * 16u : 0644u);
    e.size = f[4].size() > 2 ? static_cast<unsigned char>(f[4][2]) * 1000003ull : 0;
    e.owner_is_id = m & 0x80;
    proxy::DirectoryEntry dot = e;
    dot.name = ".";
    dot.mode = S_IFDIR | 0755;
    check_lines({dot, e});

    // Partial names in a folder holding the fields as final names.
    proxy::TransferPlan plan;
    for (std::size_t i = 0; i < 4; ++i) {
        if (f[i].empty() || f[i].find('/') != std::string::npos) continue;
        proxy::PlannedFile file;
        file.name = "d/" + f[i];
        plan.files.push_back(file);
    }
    const proxy::PartName parts(plan, ".part.");
    for (const auto& file : plan.files) {
        const std::string p = parts.for_file(-1, file);
        for (const auto& other : plan.files)
            if (p == other.leaf()) std::abort();
    }

    const proxy::IniFile ini = proxy::IniFile::parse(rest);
    (void)proxy::ServerLocation::from(ini, f[0], 22);
    return 0;
}
