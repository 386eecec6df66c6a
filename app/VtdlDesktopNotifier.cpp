/*
 * Shows desktop notifications over D-Bus and opens a folder when the user activates one. notify()
 * sends an asynchronous call; its reply brings the id under which the folder is stored, and the
 * service's later signals use that id to find the folder or to forget it. last_id_ is sent along
 * with the next call, so a notification still on screen is replaced instead of joined by another.
 * Texts pass through busText() first.
 */
#include "app/VtdlDesktopNotifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QVariantMap>

namespace {

// The "image-data" hint: raw RGBA pixels, so the daemon needs no icon file
// of ours on disk.
struct VtdlNotificationImage {
    // The fields stand in the order of the hint's D-Bus structure, and the defaults describe RGBA
    // with four channels of 8 bits.
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray pixels;
};

// The order and types written here make up the signature on the bus, (iiibiiay), so reordering
// them would break the hint for its readers.
QDBusArgument& operator<<(QDBusArgument& argument, const VtdlNotificationImage& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.bytesPerLine << image.hasAlpha << image.bitsPerSample
             << image.channels << image.pixels;
    argument.endStructure();
    return argument;
}

// Registering the type with Qt D-Bus needs both directions, although the program just sends the
// image.
const QDBusArgument& operator>>(const QDBusArgument& argument, VtdlNotificationImage& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.bytesPerLine >> image.hasAlpha >> image.bitsPerSample
        >> image.channels >> image.pixels;
    argument.endStructure();
    return argument;
}

}  // namespace

// Must stand at global scope and before the first use of the type in a QVariant.
Q_DECLARE_METATYPE(VtdlNotificationImage)

namespace vtdl {

const QString VtdlDesktopNotifier::kOpenFolderAction = QStringLiteral("open-folder");
const QString VtdlDesktopNotifier::kDesktopEntry = QStringLiteral("vormel-tessaly-downloader");

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kIconSize = 64;

QVariant applicationImage()
{
    // Rendered and registered on the first call, then reused; a failed rendering is kept as well,
    // as an invalid value that makes notify() leave the hint out.
    static const QVariant image = [] {
        qDBusRegisterMetaType<VtdlNotificationImage>();
        const QImage rendered = QIcon(QStringLiteral(":icons/Application.svg"))
                                    .pixmap(kIconSize, kIconSize)
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGBA8888);
        if (rendered.isNull())
            return QVariant();
        VtdlNotificationImage data;
        // The size is read from the result, since on a scaled display the pixmap can have more
        // pixels than kIconSize. At 64 pixels a line takes 64 * 4 = 256 bytes.
        data.width = rendered.width();
        data.height = rendered.height();
        data.bytesPerLine = int(rendered.bytesPerLine());
        // Copies the pixels, because the image is gone when the lambda returns.
        data.pixels = QByteArray(reinterpret_cast<const char*>(rendered.constBits()), rendered.sizeInBytes());
        return QVariant::fromValue(data);
    }();
    return image;
}

}  // namespace

// Removes soft hyphens, zero-width spaces, word joiners and zero-width no-break spaces: they only
// guide line breaking and mean nothing to the receiver.
QString VtdlDesktopNotifier::busText(const QString& text)
{
    static const QChar kLineBreakHints[] = {QChar(0x00AD), QChar(0x200B), QChar(0x2060), QChar(0xFEFF)};
    QString plain = text;
    for (const QChar hint : kLineBreakHints)
        plain.remove(hint);
    return plain;
}

VtdlDesktopNotifier::VtdlDesktopNotifier(const QDBusConnection& session, QObject* parent)
    : QObject(parent), session_(session), opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

// Called before a notification is sent, so a quick click on it is not missed. The flag keeps later
// calls from connecting again.
void VtdlDesktopNotifier::listen()
{
    if (listening_)
        return;
    listening_ = true;
    session_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(_onActionInvoked(uint, QString)));
    session_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(_onNotificationClosed(uint, uint)));
}

void VtdlDesktopNotifier::notify(const QString& summary, const QString& body, const QString& folder, int urgency,
                                 const QString& category)
{
    qDebug("vtdl::desktop::notifier::notify ...");
    if (!session_.isConnected()) {
        qDebug("vtdl::desktop::notifier::notify skipped [no_session_bus].");
        return;
    }
    listen();
    // Keys and labels alternate. "default" is the key for a click on the notification itself, the
    // other one belongs to a button; without a folder there is nothing to open and the list stays
    // empty.
    QStringList actions;
    if (!folder.isEmpty())
        actions << QStringLiteral("default") << busText(tr("Open folder")) << kOpenFolderAction
                << busText(tr("Open folder"));
    // Urgency is limited to the defined levels 0 to 2, so a 5 is sent as 2.
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kDesktopEntry);
    // The urgency hint is a byte on the bus.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(qBound(0, urgency, 2))));
    if (!category.isEmpty())
        hints.insert(QStringLiteral("category"), category);
    const QVariant image = applicationImage();
    if (image.isValid())
        hints.insert(QStringLiteral("image-data"), image);

    // An id of 0 asks for a new notification, any other replaces the one with that id; the final
    // -1 leaves the display time to the service.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The installed theme icon by name; the image hint covers a run from the
    // build tree and daemons that prefer pixels.
    call << QStringLiteral("Vormel Tessaly downloader") << last_id_ << kDesktopEntry << busText(summary) << busText(body) << actions
         << hints << int(-1);
    // The watcher belongs to this object, so the handler does not run once the notifier is
    // destroyed.
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, folder](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isValid()) {
            qDebug("vtdl::desktop::notifier::notify skipped [%s].", qUtf8Printable(reply.error().name()));
            return;
        }
        last_id_ = reply.value();
        // A replaced notification can keep its id. If 7 had a folder and its successor has none,
        // the old entry would otherwise still open on a click.
        folder_by_id_.remove(last_id_);
        if (!folder.isEmpty())
            folder_by_id_.insert(last_id_, folder);
        qDebug("vtdl::desktop::notifier::notify done (id=%u).", reply.value());
        // Emitted last, so receivers find the id and the folder already stored.
        emit shown(reply.value());
    });
}

void VtdlDesktopNotifier::_onActionInvoked(uint id, const QString& action)
{
    // The service's signals also report other programs' notifications; an id without a stored
    // folder is ignored.
    const auto found = folder_by_id_.find(id);
    if (found == folder_by_id_.end() || (action != QLatin1String("default") && action != kOpenFolderAction)) {
        qDebug("vtdl::desktop::notifier::on_action_invoked skipped [not_ours].");
        return;
    }
    // Taken out: a service that repeats the action opens no second window.
    const QUrl url = QUrl::fromLocalFile(*found);
    // Erased only after the URL was built from the entry, as the iterator is invalid from here on.
    folder_by_id_.erase(found);
    if (!opener_ || !opener_(url))
        qDebug("vtdl::desktop::notifier::on_action_invoked skipped [open_failed].");
}

void VtdlDesktopNotifier::_onNotificationClosed(uint id, uint)
{
    // A closed notification can no longer be replaced, so the next one starts with id 0 if this
    // was the latest.
    folder_by_id_.remove(id);
    if (id == last_id_)
        last_id_ = 0;
}

}  // namespace vtdl
