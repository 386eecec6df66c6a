/*
 * Stores one directory entry's name, size and folder flag.
 */
#include "seqop/VtdlListedFile.h"

VtdlListedFile::VtdlListedFile(const QString& name, qint64 size, bool is_dir, QObject* parent)
    : QObject(parent), name_(name), size_(size), is_dir_(is_dir)
{
}
