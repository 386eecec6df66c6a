/*
 * Ties an end listener on the facade to the lifetime of this object.
 */
#include "seqop/VtdlProxyEndWatch.h"

#include "fs/VtfsZrpFileSystem.h"

VtdlProxyEndWatch::VtdlProxyEndWatch(fs::VtfsZrpFileSystem* file_system, std::atomic<bool>& ended,
                                     std::function<void()> wake)
    : file_system_(file_system), id_(file_system->add_end_listener([&ended, wake = std::move(wake)] {
          // The flag comes first, because the woken wait looks at it.
          ended.store(true);
          wake();
      }))
{
}

VtdlProxyEndWatch::~VtdlProxyEndWatch()
{
    file_system_->remove_end_listener(id_);
}
