// The listed entries of the working directory and the controller's cursor
// over them. Owns the files.
//
//   files.rewind();
//   while (files.has_next()) use(files.next());
#pragma once

#include "seqop/VtdlListedFile.h"

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

class VtdlListedFiles {
public:
    VtdlListedFiles() = default;
    VtdlListedFiles(const VtdlListedFiles&) = delete;
    VtdlListedFiles& operator=(const VtdlListedFiles&) = delete;
    virtual ~VtdlListedFiles();

    const QString& base_path() const { return base_path_; }
    void set_base_path(const QString& path) { base_path_ = path; }
    std::vector<VtdlListedFile*>& files() { return files_; }
    const std::vector<VtdlListedFile*>& files() const { return files_; }

    void rewind() { cursor_ = 0; }
    bool has_next() const { return cursor_ < files_.size(); }
    VtdlListedFile* next() { return has_next() ? files_[cursor_++] : nullptr; }

private:
    QString base_path_;
    std::vector<VtdlListedFile*> files_;
    std::size_t cursor_ = 0;
};
