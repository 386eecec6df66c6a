// The one exception of the file-system layer and of the proxy client.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace fs {

class VtfsFileSystemException : public std::exception {
public:
    // The message is kept as UTF-8 so that what() can hand it out unchanged.
    VtfsFileSystemException(const std::u16string& message, bool disconnected);

    const char* what() const noexcept override;

    // True when the failure means that the connection to the server is gone.
    bool disconnected() const noexcept { return disconnected_; }

    // The message converted back from UTF-8, for showing it to the user.
    QString message() const;

private:
    std::string message_;
    bool disconnected_;
};

}  // namespace fs
