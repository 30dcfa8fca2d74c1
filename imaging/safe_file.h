// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file safely: a temporary file beside the target, renamed over it only when every
// byte of it reached the disk.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <sys/types.h>

#include "imaging/byte_writer.h"
#include "imaging/status.h"

namespace imaging {

// The start of the names of our temporary files. A leftover after a hard kill is a hidden file
// whose name says who made it: ".rodivivaz-photo.png.Ab12Cd".
extern const char* const kTempFilePrefix;

// Calls `write` on a new temporary file in the folder of `path` and renames that file over
// `path` only when `write` succeeded and every write, flush, sync and close of it succeeded.
// An existing target keeps its contents unless replaced whole; one that this process may not
// write fails with Io ("Permission denied") and stays as it was. The new file gets the mode of
// the file it replaces, or 0666 less the umask. Failure messages start with `word` and end
// with the system's reason; no temporary file is left behind. Setting `cancel` makes the
// next write fail ("Operation canceled"). Safe on any thread.
Status ReplaceFile(const std::string& path, const std::string& word,
                   const std::function<Status(ByteWriter&)>& write,
                   const std::atomic<bool>* cancel = nullptr);

// A complete temporary file waiting beside its target to be renamed over it. Whoever holds it
// decides later, on any thread, whether the new file replaces the target (Commit) or is thrown
// away (Discard, or the destructor): work finished after a run was stopped never reaches the
// target.
class StagedFile {
public:
    StagedFile() = default;
    // Discards the file unless it was committed.
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // True while a temporary file waits.
    bool IsStaged() const { return !m_temp.empty(); }
    // Renames the temporary file over the target; Io with the system's reason (the temporary
    // file then removed) when the target may no longer be replaced or the rename fails.
    Status Commit();
    // Commit to `path` instead of the target it was made for: a name known only now. `path`
    // must be in the same folder (the temporary file is renamed there).
    Status CommitAs(const std::string& path);
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    friend Status StageFile(const std::string&, const std::string&,
                            const std::function<Status(ByteWriter&)>&, const std::atomic<bool>*,
                            StagedFile&);
    std::string m_path;  // the target
    std::string m_word;  // the start of failure messages
    std::string m_temp;  // empty once committed or discarded
    int m_slot = -1;     // where a fatal signal finds m_temp to remove it
};

// The first half of ReplaceFile: writes, flushes and syncs the temporary file and hands it to
// `staged` without renaming it. Fails as ReplaceFile does, leaving no temporary file.
Status StageFile(const std::string& path, const std::string& word,
                 const std::function<Status(ByteWriter&)>& write, const std::atomic<bool>* cancel,
                 StagedFile& staged);

// Has SIGABRT, SIGSEGV, SIGBUS, SIGILL and SIGFPE remove every temporary file of this file's
// functions that exists at that moment before the process ends as it would have: a library
// that aborts must not leave a hidden file beside a target. Call once, early in main. Builds
// with sanitizers keep the sanitizers' own handlers.
void RemoveTemporaryFilesOnFatalSignals();

// The process's file-creation mask, read without changing it (changing it, even for a moment,
// would race with files created by other threads).
mode_t GetFileCreationMask();

}  // namespace imaging
