// The auxiliary dialogs opened from the Help menu and the status bar.
#include "window/VtdlDownloader.h"

void VtdlDownloader::open_about()
{
    qDebug("vtdl::downloader::open_about skipped [not_built].");
}

void VtdlDownloader::open_diagnostic()
{
    qDebug("vtdl::downloader::open_diagnostic skipped [not_built].");
}

void VtdlDownloader::open_protocol_info()
{
    qDebug("vtdl::downloader::open_protocol_info skipped [not_built].");
}
