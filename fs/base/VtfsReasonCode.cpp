/*
 * Answers questions about a reason code from one static table: its user text, whether it belongs
 * to the connection class and whether the connection is gone. The public functions all look the
 * code up through findReason, and a code without a row gives an empty text and false for both
 * flags. The table holds the source texts, which are translated on each call, so a result follows
 * the translators installed at that moment.
 */
#include "fs/base/VtfsReasonCode.h"

#include <QCoreApplication>
#include <QStringList>
#include <array>

namespace fs {
namespace {

// Texts are translated in the VtfsUtility context like the other texts of
// the layer.
constexpr const char* kContext = "VtfsUtility";

// A slot that a table row leaves out has a null text, which reasonText takes as "no line".
struct ReasonLine {
    const char* text = nullptr;
};

// Rows are filled by position. The three flags at the end share one type, so swapping them in a
// row still compiles but changes its meaning.
struct ReasonEntry {
    std::uint16_t code;
    const char* first;
    // Room for two lines after the first; a row with more needs a larger array.
    std::array<ReasonLine, 2> further;
    // Has no effect in rows without further lines.
    bool further_in_brief;    // brief form keeps the further lines
    // Separate from disconnect: session_idle_timeout and session_aborted mean a lost connection
    // but keep their own context, while server_busy sets both.
    bool connection_class;    // reported with the generic connection context
    bool disconnect;          // the connection is gone
};

// QT_TRANSLATE_NOOP only marks a text for extraction and leaves the literal as it is. Its context
// must equal kContext, or the lookup at run time finds no translation.
const ReasonEntry kReasons[] = {
    {reason::file_not_found, QT_TRANSLATE_NOOP("VtfsUtility", "A file was not found."),
     {{{QT_TRANSLATE_NOOP("VtfsUtility", "The file might be removed or moved by another operation or another process. Please confirm it and try something again as you need.")}, {}}},
     false, false, false},
    {reason::permission_denied, QT_TRANSLATE_NOOP("VtfsUtility", "Permission to access a file was denied."),
     {{{QT_TRANSLATE_NOOP("VtfsUtility", "Access rights for the file might be insufficient. Please check the rights to access it.")}, {}}},
     true, false, false},
    {reason::checksum_mismatch, QT_TRANSLATE_NOOP("VtfsUtility", "Unexpected checksums detected"), {}, true, false, false},
    {reason::write_error, QT_TRANSLATE_NOOP("VtfsUtility", "An error occurred during writing a file."), {}, true, false, false},
    {reason::read_error, QT_TRANSLATE_NOOP("VtfsUtility", "An error occurred during reading a file."), {}, true, false, false},
    {reason::session_idle_timeout, QT_TRANSLATE_NOOP("VtfsUtility", "Session was timed out due to idling of user operation."),
     {{{QT_TRANSLATE_NOOP("VtfsUtility", "If you continue to operate something, please connect to the server again.")}, {}}},
     true, false, true},
    {reason::operation_ended_unexpectedly, QT_TRANSLATE_NOOP("VtfsUtility", "Operation terminated unexpectedly."), {}, true, false, false},
    {reason::terminated_by_user, QT_TRANSLATE_NOOP("VtfsUtility", "Operation was terminated by user."), {}, true, false, false},
    {reason::session_aborted, QT_TRANSLATE_NOOP("VtfsUtility", "Session was aborted."), {}, true, false, true},
    {reason::server_busy, QT_TRANSLATE_NOOP("VtfsUtility", "Server is busy."),
     {{{QT_TRANSLATE_NOOP("VtfsUtility", "Please connect again later.")}, {}}},
     true, true, true},
    {reason::connecting_failed, QT_TRANSLATE_NOOP("VtfsUtility", "Connecting was failed."),
     {{{QT_TRANSLATE_NOOP("VtfsUtility", "A server FQDN or IP address might be wrong or a network to the server might be unreachable in temporary failure or due to other reasons (e.g. firewall, etc).")},
       {QT_TRANSLATE_NOOP("VtfsUtility", "Please confirm they are available and try again.")}}},
     true, true, true},
    {reason::protocol_version_incompatible, QT_TRANSLATE_NOOP("VtfsUtility", "The server's protocol version is incompatible."), {}, true, false, false},
    {reason::connection_unavailable, QT_TRANSLATE_NOOP("VtfsUtility", "Connection is unavailable."),
     {{{QT_TRANSLATE_NOOP("VtfsUtility", "The connection to the server was disconnected due to temporary transport failure, network errors or other reasons.")},
       {QT_TRANSLATE_NOOP("VtfsUtility", "If you continue to operate something, please connect to the server again.")}}},
     true, true, true},
    {reason::protocol_error, QT_TRANSLATE_NOOP("VtfsUtility", "A protocol error occurred."), {}, true, false, false},
    {reason::internal_error, QT_TRANSLATE_NOOP("VtfsUtility", "A internal error occurred."), {}, true, false, false},
    {reason::unclassified_error, QT_TRANSLATE_NOOP("VtfsUtility", "An unknown error occurred."), {}, true, false, false},
};

const ReasonEntry* findReason(std::uint16_t code)
{
    // The first match wins, so a second row with the same code would never be reached.
    for (const ReasonEntry& entry : kReasons) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

QString lineText(const ReasonLine& line)
{
    // When no translation is installed, translate returns the source text, so the line still
    // appears in English.
    return QCoreApplication::translate(kContext, line.text);
}

}  // namespace

QString reasonText(std::uint16_t reason, bool brief)
{
    const ReasonEntry* entry = findReason(reason);
    // Callers such as appendParagraph rely on the empty text to leave the paragraph out.
    if (!entry)
        return {};
    QStringList lines{QCoreApplication::translate(kContext, entry->first)};
    // For file_not_found the brief form gives one line and the full form two; permission_denied
    // keeps its advice in both.
    if (!brief || entry->further_in_brief) {
        for (const ReasonLine& line : entry->further) {
            if (line.text)
                lines << lineText(line);
        }
    }
    // Single line breaks keep the text one paragraph: connecting_failed gives three lines joined
    // by two breaks.
    return lines.join(QLatin1Char('\n'));
}

bool isConnectionClassReason(std::uint16_t reason)
{
    const ReasonEntry* entry = findReason(reason);
    // The null check comes first, so an unknown code counts as not connection-class.
    return entry && entry->connection_class;
}

bool isDisconnectReason(std::uint16_t reason)
{
    const ReasonEntry* entry = findReason(reason);
    // An unknown code is likewise not taken as a lost connection.
    return entry && entry->disconnect;
}

}  // namespace fs
