// The record of one transfer: which files are complete and how far a partial
// file got, so that a later transfer given the record resumes it. Kept in the
// proxy's records folder and rewritten atomically.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace proxy {

class RecordFile {
public:
    struct Entry {
        bool complete = false;
        std::uint64_t size = 0;      // source size when recorded
        std::int64_t mtime_ns = 0;   // source modification time when recorded
        std::uint64_t offset = 0;    // bytes of the partial file that are written
    };

    // `dir_fd` is the records folder (borrowed), `name` a file in it.
    RecordFile(int dir_fd, std::string dir_path, std::string name);

    // Reads the record; false when it is missing or not a record.
    bool load();
    bool save() const;

    std::string path() const { return dir_path_ + "/" + name_; }
    const Entry* find(const std::string& file) const;
    void set(const std::string& file, const Entry& entry);

    // Records folder name: a fresh, unique file name for a new transfer.
    static std::string new_name(std::uint16_t op_id);

private:
    int dir_fd_;
    std::string dir_path_, name_;
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
};

}  // namespace proxy
