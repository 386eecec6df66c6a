#include "app/VtdlMain.h"

#include "app/VtdlApplicationLog.h"
#include "app/VtdlInstallation.h"
#include "app/VtdlLaunchUrl.h"
#include "app/VtdlPreferences.h"
#include "app/VtdlServerConfiguration.h"
#include "app/VtdlSystemTrayIcon.h"
#include "app/VtdlTerminationSignals.h"
#include "widgets/VtqwPlainWindowTitles.h"
#include "widgets/VtqwTranslator.h"
#include "window/VtdlConnectionLifecycle.h"
#include "window/VtdlDownloader.h"

#include <QApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace vtdl {

namespace {

void configure_default_logging()
{
    QLoggingCategory* category = QLoggingCategory::defaultCategory();
    category->setEnabled(QtDebugMsg, false);
    category->setEnabled(QtInfoMsg, true);
    category->setEnabled(QtWarningMsg, true);
    category->setEnabled(QtCriticalMsg, true);
}

void open_log()
{
    const QString directory = VtdlApplicationLog::default_directory();
    qInfo().noquote().nospace() << "dir " << directory << ", app_name " << QCoreApplication::applicationName();
    VtdlApplicationLog::open(directory);
}

// Installed whether or not a file was found: without one the English source
// texts are shown. Qt's own texts (the folder dialog, standard buttons) come
// in the same language. Qt asks the translator installed last first: the
// program's catalogue goes last, so that its words win in Qt's dialogs too.
void install_translators(QApplication& app, QTranslator& translator, QTranslator& qt_translator,
                         const QLocale& locale)
{
    if (translator.load(locale, QStringLiteral("vtdl"), QStringLiteral("_"), VtdlInstallation::translations_dir()))
        qDebug().noquote().nospace() << "vtdl::main translation " << translator.filePath() << " loaded.";
    else
        qDebug("vtdl::main translation not found, English texts are shown.");
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (qt_translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
        qDebug().noquote().nospace() << "vtdl::main Qt translation " << qt_translator.filePath() << " loaded.";
        app.installTranslator(&qt_translator);
    }
    app.installTranslator(&translator);
}

// How long a termination request waits for the window's teardown before the
// proxies are killed and the loop ends anyway.
constexpr int kTerminationDeadlineMs = 3000;

// The first request ends the program as a close does, without asking; a
// second one, or the deadline, ends it at once. The exit code is 128 plus
// the signal's number, as a shell reports a process ended by it.
void end_on_termination(VtdlTerminationSignals& termination, VtdlDownloader& downloader, QTimer& deadline,
                        int& exit_code)
{
    deadline.setSingleShot(true);
    const auto end_now = [&downloader, &exit_code] {
        qInfo("vtdl::main end_now (%d).", exit_code);
        if (VtdlConnectionLifecycle* lifecycle = downloader.lifecycle())
            lifecycle->kill_all();
        QCoreApplication::exit(exit_code);
    };
    QObject::connect(&deadline, &QTimer::timeout, &downloader, end_now);
    QObject::connect(&termination, &VtdlTerminationSignals::received, &downloader,
                     [&downloader, &deadline, &exit_code, end_now](int signal_number) {
                         qInfo("vtdl::main signal %d received.", signal_number);
                         if (exit_code != 0) {
                             end_now();
                             return;
                         }
                         exit_code = 128 + signal_number;
                         deadline.start(kTerminationDeadlineMs);
                         downloader.close_without_asking();
                     });
}

}  // namespace

int run_main(int argc, char** argv)
{
    // Qt sees only the program name: a launch URL that looks like one of its
    // options (-platform, -style, -reverse, -session ...) must not change how
    // the application starts. The URL is read from argv as it came.
    char fallback_name[] = "VormelTessalyDownloader";
    char* qt_argv[] = {argc > 0 && argv[0] ? argv[0] : fallback_name, nullptr};
    int qt_argc = 1;
    QApplication app(qt_argc, qt_argv);
    configure_default_logging();
    open_log();

    VtdlLaunchUrl launch;
    if (!launch.load(argc, argv))
        return -1;

    launch.preferences->locale.apply();
    VtqwTranslator qt_translator;
    VtqwTranslator translator;
    install_translators(app, translator, qt_translator, launch.preferences->locale.locale);
    VtqwPlainWindowTitles plain_titles;
    app.installEventFilter(&plain_titles);
    // Docks and task managers match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("vormel-tessaly-downloader"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Before the window, which registers itself with it.
    auto tray = std::make_unique<VtdlSystemTrayIcon>();
    tray->setup();

    // A local object: destroyed on return, after the preferences and the
    // server configuration, so its teardown must not read them.
    VtdlDownloader downloader(launch.preferences.get(), launch.server.get(), nullptr);
    VtdlTerminationSignals termination;
    QTimer termination_deadline;
    int termination_code = 0;
    end_on_termination(termination, downloader, termination_deadline, termination_code);
    if (!launch.preferences->show_window_after_folder_chosen)
        downloader.show();
    int exit_code = app.exec();
    if (termination_code != 0)
        exit_code = termination_code;
    tray.reset();
    launch.preferences.reset();
    launch.server.reset();
    qDebug("vtdl::main done (%d).", exit_code);
    return exit_code;
}

}  // namespace vtdl
