/*
 * Builds the about box in one pass and writes a plain-text copy of it along the way. The
 * constructor starts text_ with the title, then runs the add_ methods from top to bottom; groups
 * and rows add their widgets and their text together, so the call order fixes both the screen and
 * the clipboard. Library versions come from the proxy's output, which read_proxy_versions() cuts
 * into lines and passes to the static parsers. A parser that cannot read its input logs a reason
 * and leaves fields empty, and the rows show those as a dash.
 */
#include "app/VtdlAboutDialog.h"

#include "app/VtdlCopyableDialogParts.h"
#include "app/VtdlApplicationLog.h"
#include "app/VtdlInstallation.h"
#include "app/VtdlLocale.h"
#include "app/VtdlUtility.h"
#include "fs/VtfsZrpFileSystem.h"
#include "widgets/VtqwUtility.h"

#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace vtdl {

namespace {

constexpr int kGroupMinimumWidth = 300;
constexpr int kApplicationIconSide = 60;
constexpr int kBrandIconSide = 90;

// A macro rather than a constant, because it is joined to the string literals beside it at compile
// time, also inside qDebug format strings.
#define ABOUT_DLG "vtdl::dl::about_dlg::"

// The empty result lets a parser that returns a QString log and give up in one return statement;
// parse_banner() uses the call for its log line alone.
QString skipped(const char* function, const char* reason)
{
    qDebug(ABOUT_DLG "%s skipped [%s].", function, reason);
    return {};
}

// An icon can yield a smaller pixmap than asked for, or none. The fixed size reserves the whole
// square either way, so the header keeps its shape.
QLabel* icon_label(const QString& path, int side)
{
    auto* label = new QLabel();
    label->setPixmap(QIcon(path).pixmap(side, side));
    label->setFixedSize(side, side);
    return label;
}

QString or_dash(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("-") : value;
}

// What the proxy's --version prints: its banner line, then one line per
// library it runs with ("OpenSSL 3.0.15 3 Sep 2024").
struct ProxyVersions {
    VtdlAboutDialog::BannerVersions banner;
    QString openssl;
    QString libwebsockets;
};

// The first line goes to parse_banner(); the others are told apart by how they begin, ignoring
// case, so their order does not matter and unknown lines are passed over. Without output all
// fields stay empty.
ProxyVersions read_proxy_versions()
{
    const QString output = QString::fromStdU16String(
        fs::VtfsZrpFileSystem::get_banner(VtdlInstallation::proxy_path().toStdU16String()));
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ProxyVersions versions;
    if (lines.isEmpty())
        return versions;
    versions.banner = VtdlAboutDialog::parse_banner(lines.first().trimmed());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Trimming also takes off the carriage return left by a CR LF line end.
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1String("openssl"), Qt::CaseInsensitive))
            versions.openssl = VtdlAboutDialog::parse_openssl_banner(line);
        else if (line.startsWith(QLatin1String("libwebsockets "), Qt::CaseInsensitive))
            versions.libwebsockets = line.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty);
    }
    return versions;
}

// An empty grid counts one row already.
int next_row(const QGridLayout* grid)
{
    // The first call gives 0, where rowCount() alone would give 1 and leave a blank row on top;
    // with row 0 filled the next call gives 1.
    return grid->count() == 0 ? 0 : grid->rowCount();
}

}  // namespace

// All content is added here, so text_ is complete when the constructor returns and
// clipboard_text() can be read without showing the dialog.
VtdlAboutDialog::VtdlAboutDialog(QWidget* parent)
    : VtqwDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    qDebug(ABOUT_DLG "ctor ...");
    const QString title = tr("About %1").arg(VtdlUtility::product_name());
    setWindowTitle(title);
    text_ = QStringLiteral("[") + title + QStringLiteral("]\n");
    auto* layout = new QVBoxLayout(this);
    add_header(layout);
    add_help_group(layout);
    add_system_group(layout);
    add_library_group(layout);
    add_buttons(layout);
    // The groups span the dialog's width: a strut keeps them at least this
    // wide (a minimum set on a group would override what its rows need), and
    // the window never gets narrower than the layout needs.
    layout->addStrut(kGroupMinimumWidth);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    qDebug(ABOUT_DLG "ctor done.");
}

// Only the version line goes into the copied text, followed by a blank line; the project line, the
// link and the icons are for the screen.
void VtdlAboutDialog::add_header(QVBoxLayout* layout)
{
    const QString version_line =
        tr("Version %1 (build %2)").arg(VtdlUtility::version(), VtdlLocale::build_date_text(VtdlUtility::build_date()));
    text_ += version_line + QStringLiteral("\n\n");

    auto* column = new QVBoxLayout();
    auto* product = new QLabel(VtdlUtility::product_name());
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    column->addWidget(product);
    column->addWidget(new QLabel(version_line));
    column->addWidget(new QLabel(tr("Made by the Vormel Tessaly downloader project.")));
    // Escaped because the address is put into rich text twice, as the link target and as the
    // visible words.
    const QString site = VtdlUtility::site_url().toHtmlEscaped();
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(site));
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    column->addWidget(link);

    // The equal stretches on both sides keep the text column centred between the two icons, which
    // differ in size.
    auto* row = new QHBoxLayout();
    row->addWidget(icon_label(QStringLiteral(":icons/Application.svg"), kApplicationIconSide));
    row->addStretch();
    row->addLayout(column);
    row->addStretch();
    row->addWidget(icon_label(QStringLiteral(":icons/Brand.svg"), kBrandIconSide));
    layout->addLayout(row);
}

// The callers choose the ruler so that the untranslated headings end at the same column: "Help
// information" gives 3 + 16 + 1 + 43 = 63 characters, "System information" 3 + 18 + 1 + 41 = 63. A
// new or renamed group needs its own count.
QGridLayout* VtdlAboutDialog::add_group(QVBoxLayout* layout, const QString& title, int ruler)
{
    text_ += QStringLiteral("-- ") + title + QLatin1Char(' ') + QString(ruler, QLatin1Char('-')) + QLatin1Char('\n');
    auto* group = new QGroupBox(title, this);
    auto* grid = new QGridLayout(group);
    // Extra width goes to the value column, so the labels stay narrow.
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);
    return grid;
}

void VtdlAboutDialog::add_help_group(QVBoxLayout* layout)
{
    QGridLayout* grid = add_group(layout, tr("Help information"), 43);
    const QSize icon_size = VtqwUtility::iconSize(VtqwUtility::fontRelativeLength(1, this));
    struct Link {
        const char* icon;
        QString url;
        QString text;
    };
    const Link links[] = {
        {":icons/Documentation.svg", VtdlUtility::documentation_page_url(),
         tr("Going to the documentation site of this product.")},
        {":icons/Help.svg", VtdlUtility::support_page_url(), tr("Going to the support site.")},
    };
    for (const Link& link : links) {
        // The copied text gets the bare address, since a caption without its link would lead
        // nowhere.
        text_ += link.url + QLatin1Char('\n');
        const int row = next_row(grid);
        auto* icon = new QLabel();
        icon->setPixmap(QIcon(QLatin1String(link.icon)).pixmap(icon_size));
        icon->setFixedSize(icon_size);
        // One arg() call fills the three places in a single pass. With chained calls, a percent
        // sequence in the address such as %2F would be taken for the second place and overwritten
        // by the caption.
        auto* label = new QLabel(QStringLiteral(" <a href=\"%1\">%2</a>%3")
                                     .arg(link.url.toHtmlEscaped(), link.text.toHtmlEscaped(),
                                          tr(" (in preparation)").toHtmlEscaped()));
        label->setTextFormat(Qt::RichText);
        label->setOpenExternalLinks(true);
        grid->addWidget(icon, row, 0);
        grid->addWidget(label, row, 1);
    }
}

void VtdlAboutDialog::add_system_group(QVBoxLayout* layout)
{
    QGridLayout* grid = add_group(layout, tr("System information"), 41);
    add_row(grid, tr("Operating system"), QSysInfo::prettyProductName());
    add_row(grid, tr("OS version"), QSysInfo::kernelType() + QStringLiteral(", ") + QSysInfo::kernelVersion());
    add_row(grid, tr("Platform"), QSysInfo::currentCpuArchitecture());
    // The two directory rows are selectable, so a path can be copied on its own.
    add_row(grid, tr("Settings directory"), QDir::toNativeSeparators(VtqwUtility::configFolder()), true);
    add_row(grid, tr("Log directory"), QDir::toNativeSeparators(VtdlApplicationLog::default_directory()), true);
    // The dialog shows the command only for an installation moved under a
    // prefix, which this program never is; the copied text always has it.
    text_ += tr("Application command") + QStringLiteral(": ") + VtdlInstallation::application_path() +
             QLatin1Char('\n');
}

void VtdlAboutDialog::add_library_group(QVBoxLayout* layout)
{
    // These are the versions the proxy reports, not those of libraries loaded by this program. One
    // read serves the five rows: three values come from the banner, two from the lines below it.
    const ProxyVersions versions = read_proxy_versions();
    QGridLayout* grid = add_group(layout, tr("Linked libraries and softwares"), 29);
    add_row(grid, QStringLiteral("ZRP client"), or_dash(versions.banner.zrp_client));
    add_row(grid, QStringLiteral("RoMT"), or_dash(versions.banner.romt));
    add_row(grid, QStringLiteral("libwebsockets"), or_dash(versions.libwebsockets));
    add_row(grid, QStringLiteral("openssl"), or_dash(versions.openssl));
    add_row(grid, QStringLiteral("ZRP client proxy"), or_dash(versions.banner.proxy));
}

void VtdlAboutDialog::add_row(QGridLayout* grid, const QString& label, const QString& value, bool selectable)
{
    text_ += label + QStringLiteral(": ") + value + QLatin1Char('\n');
    // Asked once for both cells: adding the first one raises the row count, so a second call would
    // put the value one row below its label.
    const int row = next_row(grid);
    auto* shown = new QLabel(value);
    // Plain text keeps a value that looks like markup from being rendered as such.
    shown->setTextFormat(Qt::PlainText);
    if (selectable)
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(new QLabel(label), row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(shown, row, 1, Qt::AlignTop);
}

void VtdlAboutDialog::add_buttons(QVBoxLayout* layout)
{
    add_copy_and_ok_buttons(this, layout, tr("Copy to Clip Board"), tr("OK"),
                            [this] { _copyToClipBoardButtonOnPressed(); });
}

void VtdlAboutDialog::_copyToClipBoardButtonOnPressed()
{
    copy_to_clipboard(this, text_, tr("Confirmation"), tr("The information was copied into the clipboard."), ABOUT_DLG);
}

// For "name 1.2/x (ZRP 3.4 RoMT 5.6)" the proxy is 1.2, the last word before the slash, zrp_client
// is 3.4 and romt is 5.6. Without a slash, or without a space before it, the fields all stay
// empty; without "ZRP" after the slash, the proxy version found so far is still returned.
VtdlAboutDialog::BannerVersions VtdlAboutDialog::parse_banner(const QString& banner)
{
    qDebug().noquote() << ABOUT_DLG "parse_banner " + banner + " ...";
    BannerVersions versions;
    const qsizetype slash = banner.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        skipped("parse_banner", "invalid_format1");
        return versions;
    }
    const QString head = banner.left(slash).trimmed();
    // The last space counts, so a program name of several words does not disturb the version.
    const qsizetype space = head.lastIndexOf(QLatin1Char(' '));
    if (space < 0) {
        skipped("parse_banner", "invalid_format2");
        return versions;
    }
    versions.proxy = head.mid(space + 1).trimmed();
    // The search starts at the slash, so "ZRP" in the program name itself is not mistaken for the
    // keyword.
    QString tail = banner.mid(slash);
    const qsizetype zrp = tail.indexOf(QLatin1String("ZRP"));
    if (zrp < 0) {
        skipped("parse_banner", "invalid_format3, zrp_keyword_not_found");
        return versions;
    }
    // The closing parenthesis goes, or the last version would read "5.6)".
    tail = tail.mid(zrp).trimmed().remove(QLatin1Char(')'));
    // Points to the field named by the word just read. Only the next word is taken as its version;
    // after that it is null again, so further words are ignored until another keyword comes.
    QString* marked = nullptr;
    for (const QString& word : tail.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.contains(QLatin1String("zrp"), Qt::CaseInsensitive)) {
            marked = &versions.zrp_client;
        } else if (word.contains(QLatin1String("romt"), Qt::CaseInsensitive)) {
            marked = &versions.romt;
        } else {
            if (marked)
                marked->append(word);
            marked = nullptr;
        }
    }
    qDebug(ABOUT_DLG "parse_banner done.");
    return versions;
}

QString VtdlAboutDialog::parse_openssl_banner(const QString& banner)
{
    qDebug().noquote() << ABOUT_DLG "parse_openssl_banner " + banner + " ...";
    if (!banner.toLower().startsWith(QLatin1String("openssl")))
        return skipped("parse_openssl_banner", "invalid_format1");
    // 7 is the length of "openssl", which the test above has matched in any letter case. What is
    // left, "3.0.15 3 Sep 2024", is cut at its first space.
    const QString rest = banner.mid(7).trimmed();
    if (rest.isEmpty())
        return skipped("parse_openssl_banner", "invalid_format2");
    qDebug(ABOUT_DLG "parse_openssl_banner done.");
    return rest.section(QLatin1Char(' '), 0, 0);
}

}  // namespace vtdl
