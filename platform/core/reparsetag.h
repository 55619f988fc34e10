// SPDX-License-Identifier: MIT
// Which Windows reparse points are files like any other. Pure.
#ifndef ZAP_PLATFORM_CORE_REPARSETAG_H
#define ZAP_PLATFORM_CORE_REPARSETAG_H

#include <cstdint>

// True for the reparse tags of files that are plain files to their user:
// cloud placeholders (the IO_REPARSE_TAG_CLOUD family, OneDrive's Files On
// Demand among them), deduplicated files and files compressed by the system
// (WOF). False for every other tag: links, junctions and mount points,
// which lead elsewhere, and whatever this program does not know.
bool PlainFileTag(std::uint32_t tag);

#endif
