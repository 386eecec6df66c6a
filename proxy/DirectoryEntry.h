// One entry of a server folder as a listing shows it, whatever the server
// reads it from: lstat on a local folder, or the attributes of a directory
// entry of a remote file server. A link is described as itself, never as
// what it points to.
#pragma once

#include <cstdint>
#include <string>

namespace proxy {

struct DirectoryEntry {
    std::string name;                // the bytes the server gives, no path
    std::uint32_t mode = 0;          // POSIX mode: file type bits (S_IFMT) and the permission bits 07777
    std::uint64_t links = 1;         // hard link count
    std::string owner;               // user name, or the decimal user id when owner_is_id
    std::string group;               // group name, or the decimal group id when group_is_id
    bool owner_is_id = false;        // no name known: ls prints the id right-aligned
    bool group_is_id = false;
    std::uint64_t size = 0;          // bytes; for a link the length of its target
    std::int64_t mtime_sec = 0;      // modification time, seconds since the epoch (UTC)
    std::uint32_t mtime_nsec = 0;    // and its nanoseconds
    std::string link_target;         // links only: the target as stored in the link
    bool link_to_directory = false;  // links only: the target is a folder (listed with the folders)
    std::uint32_t device_major = 0;  // block and character devices only
    std::uint32_t device_minor = 0;
    std::uint64_t blocks = 0;        // space used in 512-byte blocks, summed in the "total" line
};

}  // namespace proxy
