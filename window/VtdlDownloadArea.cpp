/*
 * Hands the parent to the scroll area and sets up nothing else.
 */
#include "window/VtdlDownloadArea.h"

VtdlDownloadArea::VtdlDownloadArea(QWidget* parent) : QScrollArea(parent) {}
