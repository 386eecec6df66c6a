#include "fs/base/VtfsFailure.h"

#include "fs/base/VtfsReasonCode.h"

namespace fs {
namespace {

void appendParagraph(std::u16string& message, const std::u16string& paragraph)
{
    if (paragraph.empty())
        return;
    message += u"\n\n";
    message += paragraph;
}

}  // namespace

VtfsFileSystemException specificFailure(const std::u16string& context, std::uint8_t /*exit_code*/,
                                        std::uint16_t reason, const std::u16string& detail, bool brief)
{
    std::u16string message = context;
    appendParagraph(message, reasonText(reason, brief).toStdU16String());
    appendParagraph(message, detail);
    return VtfsFileSystemException(message, isDisconnectReason(reason));
}

VtfsFileSystemException genericFailure(const std::u16string& context, std::uint8_t exit_code,
                                       std::uint16_t reason)
{
    return specificFailure(context, exit_code, reason, std::u16string(), false);
}

void raiseSpecificFailure(const std::u16string& context, std::uint8_t exit_code, std::uint16_t reason,
                          const std::u16string& detail, bool brief)
{
    throw specificFailure(context, exit_code, reason, detail, brief);
}

void raiseGenericFailure(const std::u16string& context, std::uint8_t exit_code, std::uint16_t reason)
{
    throw genericFailure(context, exit_code, reason);
}

}  // namespace fs
