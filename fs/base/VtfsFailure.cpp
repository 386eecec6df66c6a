/*
 * Builds the layer's exception from a context, a reason code and an optional detail, and throws it
 * on request. The generic functions pass through the specific ones, so the text layout and the
 * disconnect flag are decided in one place, and the raise functions throw exactly what the build
 * functions return.
 */
#include "fs/base/VtfsFailure.h"

#include "fs/base/VtfsReasonCode.h"

#include <QCoreApplication>

namespace fs {
namespace {

// The facade hands the generic context over as the shared constant; it is
// translated here like the reason texts that follow it.
std::u16string shownContext(const std::u16string& context)
{
    // Compared by content, so a caller's own copy of the constant text is translated too; other
    // contexts pass unchanged.
    if (context != kGenericConnectionContext)
        return context;
    // This literal must stay identical to kGenericConnectionContext, which is UTF-16 while
    // translate takes a narrow source text.
    return QCoreApplication::translate("VtfsUtility", "Connection error or starting operation was failed.")
        .toStdU16String();
}

void appendParagraph(std::u16string& message, const std::u16string& paragraph)
{
    // A reason without text or an empty detail must not leave blank lines behind.
    if (paragraph.empty())
        return;
    message += u"\n\n";
    message += paragraph;
}

}  // namespace

VtfsFileSystemException specificFailure(const std::u16string& context, std::uint8_t /*exit_code*/,
                                        std::uint16_t reason, const std::u16string& detail, bool brief)
{
    std::u16string message = shownContext(context);
    appendParagraph(message, reasonText(reason, brief).toStdU16String());
    appendParagraph(message, detail);
    // The flag depends on the reason alone: server_busy sets it, write_error does not.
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
