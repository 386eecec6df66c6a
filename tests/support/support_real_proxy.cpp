/*
 * Builds a temporary server root, starts the staged proxy on it through the facade and records
 * what the callbacks report. ServerRoot lays out the folders and writes files into them, and
 * RealSession feeds its settings to the configuration and creates the facade. Files and faults go
 * in through ServerRoot::write, which throws when it cannot write, so a broken setup stops the
 * test at once.
 */
#include "support_real_proxy.h"

#include "fs/VtfsZrpFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace fstest {

std::u16string stagedProxyPath()
{
    const QString path = QString::fromLocal8Bit(qgetenv("VTDL_INSTALL_DIR")) + QStringLiteral("/zrp-terminal-proxy");
    // False for a missing file as well as for one without execute permission, so both give the
    // empty path.
    if (!QFileInfo(path).isExecutable())
        return {};
    return path.toStdU16String();
}

QStringList RecordingConnectionHandler::events() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

void RecordingConnectionHandler::on_finished(bool was_connected, bool, bool, bool, std::uint16_t reason)
{
    connected = was_connected;
    // The reason is padded to four hex digits: connected with reason 31 gives "finished:1:001f".
    add(QStringLiteral("finished:%1:%2").arg(was_connected ? 1 : 0).arg(reason, 4, 16, QLatin1Char('0')));
}

void RecordingConnectionHandler::add(const QString& event)
{
    std::lock_guard<std::mutex> guard(lock_);
    events_ << event;
}

int RecordingTransferHandler::count(const QString& name) const
{
    // Compares whole entries, so "started" does not count "started:a.txt".
    return int(events.count(name));
}

void RecordingTransferHandler::dataTransferred(qint64 size)
{
    bytes += size;
    // A negative limit turns this off. With a limit of 100000 and reports of 32768 bytes, the
    // fourth report reaches 131072 and raises `stop`.
    if (stop_after_bytes >= 0 && bytes >= stop_after_bytes)
        stop.store(true);
}

ServerRoot::ServerRoot(const QString& flavour)
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    QDir(dir_.path()).mkpath(QStringLiteral("root/sessions/") + settings.session);
    QDir(dir_.path()).mkpath(QStringLiteral("logs"));
    QDir(dir_.path()).mkpath(QStringLiteral("dest"));
    write(QStringLiteral("server.ini"), QStringLiteral("flavour=%1\n").arg(flavour).toUtf8());
    settings.log_dir = logs();
}

QString ServerRoot::root() const
{
    return dir_.path() + QStringLiteral("/root");
}

QString ServerRoot::session() const
{
    return root() + QStringLiteral("/sessions/") + settings.session;
}

QString ServerRoot::logs() const
{
    return dir_.path() + QStringLiteral("/logs");
}

QString ServerRoot::destination() const
{
    return dir_.path() + QStringLiteral("/dest");
}

void ServerRoot::write(const QString& relative_to_root, const QByteArray& data) const
{
    const QString path = root() + QLatin1Char('/') + relative_to_root;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        throw std::runtime_error("cannot write test file");
}

void ServerRoot::add_file(const QString& relative_to_session, qint64 size) const
{
    QByteArray data(size, '\0');
    // Bytes run 7, 138, 13 and so on, so shifted content differs from the original.
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) & 0xFF);
    write(QStringLiteral("sessions/") + settings.session + QLatin1Char('/') + relative_to_session, data);
}

void ServerRoot::set_faults(const QString& lines) const
{
    write(QStringLiteral("faults"), lines.toUtf8());
}

RealSession::RealSession(const QString& flavour) : server(flavour) {}

RealSession::~RealSession()
{
    // The facade was given pointers to the configuration and handlers, so it goes before them.
    facade.reset();
}

void RealSession::create()
{
    // Set before the proxy is started. The variable belongs to the whole process, so a later
    // create() on another session replaces it.
    qputenv("ZRP_SERVER_ROOT", server.root().toLocal8Bit());
    QString password;
    QFile key_file;
    configuration.just_connect(server.settings, QStringLiteral("files.example.com"), QString(), password, key_file);
    facade = fs::VtfsZrpFileSystem::create(stagedProxyPath(), u"VormelTessalyDownloader", u"Tessaly_Downloader",
                                           &configuration, &session_handler);
}

void RealSession::create_connected()
{
    create();
    facade->connect(&connection);
    // Read as soon as connect returns, and set by on_finished.
    if (!connection.connected)
        throw std::runtime_error("connect failed");
}

}  // namespace fstest
