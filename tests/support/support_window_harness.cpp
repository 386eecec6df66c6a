/*
 * Builds a server folder tree in a temporary directory, launches the main window against it and
 * plays the user who answers its dialogs. ServerTree writes the session's files;
 * WindowHarness::start passes their place and a data home on through environment variables and a
 * launch URL. A 15 ms timer, started in the constructor, looks for an open dialog, also inside the
 * dialog's own event loop, while a test spins events in wait_for. At the end, destination_matches
 * compares the downloaded copy with the session tree.
 */
#include "support_window_harness.h"

#include "support_child_processes.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlDownloadEntryModel.h"


#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <cstdlib>
#include <unistd.h>

namespace wintest {

ServerTree::ServerTree()
{
    // Made for the default id. When the harness sets another id afterwards, file() and folder()
    // create that session's folder with the first item.
    QDir(dir_.path()).mkpath(QStringLiteral("root/sessions/") + session_id);
}

void ServerTree::file(const QString& relative, const QByteArray& data) const
{
    const QString path = session() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        qFatal("cannot write %s", qUtf8Printable(path));
}

void ServerTree::random_file(const QString& relative, qint64 size) const
{
    QByteArray data(size, Qt::Uninitialized);
    // Seeded from size and name, so a repeated call in one run writes the same bytes, while two
    // files of equal size normally differ.
    QRandomGenerator generator(static_cast<quint32>(size) ^ qHash(relative));
    for (qint64 i = 0; i + 4 <= size; i += 4) {
        const quint32 word = generator.generate();
        memcpy(data.data() + i, &word, 4);
    }
    // Fills the bytes left after the last whole word. For size 10 the loop above writes bytes 0 to
    // 7, and this one starts at 10 & ~3 = 8 and sets bytes 8 and 9.
    for (qint64 i = size & ~qint64(3); i < size; ++i)
        data[i] = char(i);
    file(relative, data);
}

void ServerTree::folder(const QString& relative) const
{
    QDir().mkpath(session() + QLatin1Char('/') + relative);
}

void ServerTree::server_ini(const QByteArray& text) const
{
    QFile out(root() + QStringLiteral("/server.ini"));
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        qFatal("cannot write server.ini");
}

void ServerTree::faults(const QByteArray& text) const
{
    QFile out(root() + QStringLiteral("/faults"));
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        qFatal("cannot write faults");
}

void ServerTree::sample_tree(qint64 big_file_size) const
{
    random_file(QStringLiteral("big file.bin"), big_file_size);
    file(QStringLiteral("readme.txt"), "prepared for the test\n");
    file(QStringLiteral("empty.dat"), QByteArray());
    random_file(QStringLiteral("trip 2024/写真 a.jpg"), 70000);
    random_file(QStringLiteral("trip 2024/day two/Ünïcode b.raw"), 150000);
    file(QStringLiteral("trip 2024/day two/notes.txt"), "day two\n");
    folder(QStringLiteral("empty folder"));
}

WindowHarness::WindowHarness(const QString& query, const QString& session_id) : query_(query)
{
    if (!session_id.isEmpty())
        server.session_id = session_id;
    connect(&user_, &QTimer::timeout, this, &WindowHarness::answer_modal);
    user_.start(15);
}

WindowHarness::~WindowHarness()
{
    // Must come before the members go: the window's clock and exit handlers use this object's
    // fields.
    close_window();
}

bool WindowHarness::start()
{
    const QString staged = QStringLiteral(VTDL_STAGING_DIR_VALUE);
    // The environment belongs to the whole process and child processes inherit it, so it is set
    // before the window exists.
    qputenv("VTDL_INSTALL_DIR", staged.toUtf8());
    const ServerTree& tree = same_user_as ? same_user_as->server : server;
    // An earlier harness may have left the variable set, so the case without a server root has to
    // remove it.
    if (server_root)
        qputenv("ZRP_SERVER_ROOT", tree.root().toUtf8());
    else
        qunsetenv("ZRP_SERVER_ROOT");
    qputenv("XDG_DATA_HOME", data_home().toUtf8());
    qputenv("XDG_CONFIG_HOME", (data_home() + QStringLiteral("/config")).toUtf8());
    exited = false;
    exit_code = -1000;
    if (!user_.isActive())
        user_.start(15);
    const QString server_url = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("tcp://") + server_host_port));
    const QString url = QStringLiteral("vormel-tessaly-downloader://launch/?url=") + server_url +
                        QStringLiteral("&sessionId=") + tree.session_id +
                        (query_.isEmpty() ? QString() : QStringLiteral("&") + query_);
    const QByteArray url_bytes = url.toUtf8();
    const char* argv[] = {"VormelTessalyDownloader", url_bytes.constData()};
    // The window takes raw pointers from launch, so the old window must be closed before this
    // replaces the object.
    launch = std::make_unique<vtdl::VtdlLaunchUrl>();
    if (!launch->load(2, argv))
        return false;
    // Started before the window is built, so a slow constructor counts as a stall.
    probe_.start();
    window = std::make_unique<VtdlDownloader>(launch->preferences.get(), launch->server.get(), nullptr);
    window->set_clock([this] { return QDateTime::currentDateTime().addSecs(clock_offset_); });
    window->set_exit_handler([this](int code) {
        exit_code = code;
        exited = true;
    });
    return true;
}

void WindowHarness::follow_entry_bytes(const QString& name, EntryBytes& bytes)
{
    VtdlDownloadEntryModel* model = window->entry_model();
    // Holds bytes by reference: the caller's struct must outlive the entries that report into it.
    // The name is compared at each report, so rows with other names are connected too.
    const auto follow = [name, &bytes](VtdlDownloadEntry* entry) {
        QObject::connect(entry, &VtdlDownloadEntry::dataTransferred, entry, [entry, name, &bytes](qint64 count) {
            if (entry->name() != name)
                return;
            // -1 stands for no report yet, so a first report of 0 is kept. Reports of 300 and 200
            // give first 300 and total 500.
            if (bytes.first < 0)
                bytes.first = count;
            bytes.total += count;
        });
    };
    for (int row = 0; row < model->rowCount(); ++row)
        follow(model->entryAt(row));
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [model, follow](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            follow(model->entryAt(row));
    });
}

std::set<pid_t> child_proxies()
{
    return vtdlTestChildProcesses(::getpid(), QStringLiteral(VTDL_STAGING_DIR_VALUE "/zrp-terminal-proxy"));
}

bool WindowHarness::proxies_left() const
{
    return !child_proxies().empty();
}

void WindowHarness::close_window()
{
    // Stops first, so that the timer answers no box while the window is torn down.
    user_.stop();
    window.reset();
}

bool WindowHarness::wait_for(const std::function<bool()>& done, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that came true in the last turn counts even
    // if the time is over.
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // As the event loop would (and QTest::qWait does): objects given up
        // with deleteLater go now, which is what waiting operations wait for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

void WindowHarness::answer_modal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        if (hold_folder_dialog)
            return;
        ++folder_dialogs;
        if (folder_answer.isEmpty()) {
            dialog->reject();
            return;
        }
        // As a user would: type the folder into the name field, then accept.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(folder_answer);
        dialog->selectFile(folder_answer);
        // accept is a protected slot of QFileDialog, so it is invoked by name.
        QMetaObject::invokeMethod(dialog, "accept");
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (!box->isVisible())
            return;
        seen_.removeAll(nullptr);
        // The timer meets an open box again and again, so the box is recorded just the first time;
        // the answer is asked for at each look.
        if (!seen_.contains(box)) {
            seen_.append(box);
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
        }
        const QMessageBox::StandardButton answer = answer_box ? answer_box(box) : QMessageBox::Ok;
        if (answer == QMessageBox::NoButton)
            return;  // left open for now
        // A box without the wanted button gets its first one clicked, so that it does not stay
        // open and hold up the test.
        QAbstractButton* button = box->button(answer);
        if (!button)
            button = box->buttons().value(0);
        if (button)
            button->click();
    }
}

bool same_file(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    return fa.size() == fb.size() && fa.readAll() == fb.readAll();
}

bool WindowHarness::destination_matches() const
{
    const QString source = server.session();
    QStringList expected;
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(source).relativeFilePath(path);
        expected << relative;
        const QString copy = dest_.path() + QLatin1Char('/') + relative;
        if (it.fileInfo().isDir()) {
            if (!QFileInfo(copy).isDir()) {
                qWarning("missing folder %s", qUtf8Printable(relative));
                return false;
            }
        } else if (!same_file(path, copy)) {
            qWarning("differs: %s", qUtf8Printable(relative));
            return false;
        }
    }
    QStringList found;
    QDirIterator copies(dest_.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
    while (copies.hasNext())
        found << QDir(dest_.path()).relativeFilePath(copies.next());
    // Directory order is not fixed, so both lists are sorted before they are compared.
    expected.sort();
    found.sort();
    // Missing items have returned false above, so a difference here points to something extra in
    // the destination.
    if (expected != found) {
        qWarning("destination holds %s", qUtf8Printable(found.join(QLatin1Char(','))));
        return false;
    }
    return true;
}

}  // namespace wintest
