#pragma once
// The named temporary files of a rewrite by real path (AtomicRewrite):
// ".kovsave-<pid>-<n>.tmp" beside the file they replace, <pid> the writing
// process's id and <n> a number of that process.
//
// A process that is killed while it writes one leaves it behind. Before a
// rewrite names a temporary file of its own (where the directory takes no
// unnamed files), it removes those that their writers abandoned in the same
// directory: entries whose name has exactly
// the form above and that are regular files (a link is never followed) of
// the caller's own user, not linked elsewhere, whose process does not exist
// and which no process holds locked. Each writer holds its temporary file
// locked (lockTemporary) from its creation, so that a writer elsewhere
// whose id means another process here (another process-id namespace,
// another host of a network file system) keeps its file while it lives.

#include "ko/Allocator.h"

namespace kovfs::detail {

// A name in directory (which ends with '/' or is "") that this process has
// not used before; another process may hold it, which an exclusive create
// detects.
ko::string temporaryName(const ko::string& directory);

// Marks the open temporary file as in use for as long as the descriptor (or
// a duplicate of it) stays open in any process. Best effort: a file system
// without locks leaves the writer's process id as the only mark.
void lockTemporary(int descriptor) noexcept;

// Removes the abandoned temporary files in directory ("." for the current
// one), as described above. Quiet: what cannot be checked or removed stays.
void removeAbandonedTemporaries(const ko::string& directory) noexcept;

}  // namespace kovfs::detail
