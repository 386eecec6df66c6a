// The about, protocol information and diagnostic dialogs in English and in
// Japanese, written as PNG files (VTDL_SCREENSHOT_DIR) for a person to look
// at; every label and button gets at least the room it asks for and no two
// neighbouring widgets overlap.
#include "app/VtdlAboutDialog.h"
#include "app/VtdlDiagnostic.h"
#include "app/VtdlDiagnosticDialog.h"
#include "app/VtdlInstallation.h"
#include "app/VtdlProtocolInfoDialog.h"
#include "support_dialog_kit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <memory>

using namespace vtdl;

namespace {

// Widgets narrower or lower than they ask for, and siblings that overlap.
QStringList layout_faults(const QWidget* dialog)
{
    // Hidden widgets are skipped, and isVisible is true only when the parents are shown as well. A
    // dialog that was never shown therefore gives an empty list, just like one without faults, so
    // call this after the window is up.
    QStringList faults;
    QList<QWidget*> widgets = dialog->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisible())
            continue;
        const QString what = QString::fromLatin1(w->metaObject()->className()) + " \"" +
                             (qobject_cast<QLabel*>(w)            ? qobject_cast<QLabel*>(w)->text()
                              : qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
                              : qobject_cast<QGroupBox*>(w)       ? qobject_cast<QGroupBox*>(w)->title()
                                                                  : QString()) +
                             "\"";
        const auto* label = qobject_cast<QLabel*>(w);
        // Wrapped labels are left out here, because the height they need depends on the width they
        // got; the two checks further down take them. Widgets of other kinds are looked at for
        // overlap alone.
        const bool checked = (label && !label->wordWrap()) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QGroupBox*>(w);
        // A box of wrapped labels needs less height the wider it is.
        const int needed_height =
            w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->minimumSizeHint().height();
        // The arg calls belong to the literal after the plus, so a percent sign in a label's own
        // text is never taken for a place marker.
        if (checked && (w->width() < w->minimumSizeHint().width() || w->height() < needed_height))
            faults << what + QString(" clipped (%1x%2, needs %3x%4)")
                                 .arg(w->width())
                                 .arg(w->height())
                                 .arg(w->minimumSizeHint().width())
                                 .arg(needed_height);
        if (label && label->wordWrap() && label->height() < label->heightForWidth(label->width()))
            faults << what + " wrapped text cut";
        // A text without a break opportunity cannot wrap: it needs its whole width.
        if (label && label->wordWrap() && !label->text().contains(QRegularExpression("[\\s/,-]")) &&
            label->width() < QLabel(label->text()).sizeHint().width())
            faults << what + " unbreakable text cut";
        for (QWidget* other : widgets) {
            // Geometries can be compared only under the same parent, whose coordinates they use.
            // The pointer order reports each pair once, though the loops meet it twice. Widgets
            // that merely touch pass: one at x 0 with width 10 covers 0 to 9, and its neighbour
            // may start at 10.
            if (other != w && other->isVisible() && other->parentWidget() == w->parentWidget() && w < other &&
                w->geometry().intersects(other->geometry()))
                faults << what + " overlaps " + other->metaObject()->className();
        }
    }
    return faults;
}

// Long values put the layout under strain. The path for recorded operations stays empty, which
// leaves its row out of the dialog.
VtdlProtocolInfo sample_info()
{
    VtdlProtocolInfo info;
    info.security_description = QStringLiteral("Session layer security by ZRP, Transport layer security by TLS");
    info.transport_name = QStringLiteral("WSS(HTTPS)");
    info.server_host = QStringLiteral("files.example.com");
    info.server_key_algorithm = QStringLiteral("ssh-ed25519");
    // SHA256: and 43 characters without a space, slash, comma or hyphen: if its label wraps,
    // layout_faults wants the whole text to fit on one line.
    info.server_key_fingerprint = QStringLiteral("SHA256:q3xK7Yz0t8V1m4Wc2RbN9pHfLs6DgJ5eUa0iTo7yXkE");
    info.cipher_description = QStringLiteral("aes128-ctr/vmac-");
    info.authentication_description = QStringLiteral("Hashed access authentication");
    info.stat_recording_path = QStringLiteral("/home/user/.local/share/VormelTessalyDownloader/records/stat.rec");
    return info;
}

}  // namespace

class DialogScreenshotsTest : public QObject {
    Q_OBJECT

private slots:
    void dialogs_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ja") << "ja";
    }

    void dialogs()
    {
        QFETCH(QString, language);
        QTranslator translator;
        if (language == "ja") {
            // For ja_JP the load tries names such as vtdl_ja_JP.qm and then vtdl_ja.qm. A missing
            // file ends the row here, so no English picture is saved under a Japanese name.
            QVERIFY(translator.load(QLocale(QLocale::Japanese, QLocale::Japan), "vtdl", "_",
                                    VtdlInstallation::translations_dir()));
            // Installed before the diagnostic and the dialogs are made, so that texts translated
            // during construction already come out in Japanese.
            QApplication::installTranslator(&translator);
        }
        // The folder missing gives the longest details.
        std::unique_ptr<VtdlDiagnostic> diagnostic;
        {
            // The block limits the changed folder to the making of the diagnostic; the dialogs are
            // built with the former value back in place.
            ScopedInstallDir missing(QStringLiteral("/nonexistent/vormel-tessaly-downloader"));
            diagnostic = std::make_unique<VtdlDiagnostic>();
        }
        // The diagnostic dialog gets a bare pointer, so the diagnostic is declared earlier and
        // outlives it. Entries match names by position, and the loop's 3 has to follow when one is
        // added.
        std::unique_ptr<QDialog> dialogs[] = {
            std::make_unique<VtdlAboutDialog>(nullptr),
            std::make_unique<VtdlProtocolInfoDialog>(sample_info()),
            std::make_unique<VtdlDiagnosticDialog>(diagnostic.get()),
        };
        const char* names[] = {"about", "protocol_info", "diagnostic"};
        for (int i = 0; i < 3; ++i) {
            QDialog* dialog = dialogs[i].get();
            dialog->show();
            // The checks below need the sizes the layout hands out once the window is really up.
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            // Saved ahead of the layout check, so a dialog that fails it still leaves its picture
            // to look at, for example about_ja.png.
            const QString path = save_screenshot(dialog, QString::fromLatin1(names[i]) + '_' + language);
            QVERIFY2(!path.isEmpty() && QFileInfo(path).size() > 0, names[i]);
            qInfo("screenshot %s", qPrintable(path));
            const QStringList faults = layout_faults(dialog);
            QVERIFY2(faults.isEmpty(), qPrintable(QString::fromLatin1(names[i]) + ": " + faults.join("; ")));
        }
        if (language == "ja") {
            // A loaded file does not prove that its texts are used; the translated title does.
            QCOMPARE(dialogs[0]->windowTitle(), QStringLiteral("Vormel Tessaly downloader について"));
            QApplication::removeTranslator(&translator);
        }
    }
};

QTEST_MAIN(DialogScreenshotsTest)
#include "qtest_dialog_screenshots.moc"
