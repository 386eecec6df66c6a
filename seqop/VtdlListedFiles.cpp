/*
 * Deletes the files, since the vector holds only raw pointers.
 */
#include "seqop/VtdlListedFiles.h"

VtdlListedFiles::~VtdlListedFiles()
{
    for (VtdlListedFile* file : files_)
        delete file;
}
