/*
 * Converts the UTF-16 message to UTF-8 once, at construction, and back on each message() call.
 */
#include "fs/base/VtfsFileSystemException.h"

namespace fs {

VtfsFileSystemException::VtfsFileSystemException(const std::u16string& message, bool disconnected)
    : message_(QString::fromStdU16String(message).toStdString()), disconnected_(disconnected)
{
}

const char* VtfsFileSystemException::what() const noexcept
{
    // The pointer is valid only as long as this exception object lives.
    return message_.c_str();
}

QString VtfsFileSystemException::message() const
{
    return QString::fromStdString(message_);
}

}  // namespace fs
