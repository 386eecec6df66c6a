// The record of one transfer: which files are complete and how far a partial
// file got, so that a later transfer given the record resumes it. Kept in the
// proxy's records folder: written whole atomically (save), and in between
// only the changed entries are appended (append), each line with a checksum
// so that a line torn by a crash ends what is read back.
//
// A complete file that this record did not read back is forgotten once its
// line is on the disk: nothing asks for it again, and a tree of a million
// files would otherwise hold a million entries. From then on the record
// only grows by appending (save appends too).
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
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
    // Rewrites the whole record (replacing what was appended), or appends
    // once entries have been forgotten.
    bool save();
    // Appends the entries changed since the last save or append, and waits
    // for them to reach the disk; a missing record is saved whole instead.
    bool append();
    ~RecordFile();

    std::string path() const { return dir_path_ + "/" + name_; }
    // What was read back, and what was set since the last write.
    const Entry* find(const std::string& file) const;
    void set(const std::string& file, const Entry& entry);

    // Records folder name: a fresh, unique file name for a new transfer.
    static std::string new_name(std::uint16_t op_id);

private:
    int dir_fd_;
    std::string dir_path_, name_;
    mutable std::mutex lock_;
    struct Held {
        Entry entry;
        bool loaded = false;  // read back: a resume may ask for it
    };
    // Called with `held` locked; unlocks it for the disk.
    bool write_whole(std::unique_lock<std::mutex>& held);
    // Drops the complete entries of `names` that were not read back (caller holds lock_).
    template <class Names>
    void forget_written(const Names& names);

    // Looked up for every file and block: hashed, not ordered.
    std::unordered_map<std::string, Held> entries_;
    std::unordered_set<std::string> changed_;
    bool forgotten_ = false;          // entries left memory: only appending from now on
    int journal_fd_ = -1;             // the record, open for appending
    std::uint64_t whole_bytes_ = 0;   // size of the last whole record
    std::uint64_t appended_bytes_ = 0;
};

}  // namespace proxy
