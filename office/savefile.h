#pragma once

#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

// Writing a file so that a failure never leaves it half-written: the content
// goes to a temporary file in the same folder, which is then renamed over the
// target and given the target's permissions.
namespace SaveFile {

// Throws OfficeError naming filePath when the file or its folder is read-only
// (by its permission bits: root, who may write anyway, is held to them too,
// so a file the user marked read-only is not replaced behind their back).
void checkWritable(const QString &filePath);

// Calls write with the temporary file's path; write throws on failure. The
// temporary file is removed when anything fails, and the target left as it
// was. A symbolic link is followed: its target is replaced, the link kept.
// Temporary files an earlier save left behind (a process killed while
// saving) are removed first.
void writeAtomically(const QString &filePath,
                     const std::function<void(const QString &temporaryPath)> &write);

// The file a save of filePath replaces: filePath, or where its link points.
QString resolvedTarget(const QString &filePath);

// Copies the bytes of sourcePath into targetPath (made or emptied first),
// keeping targetPath the same file. Throws OfficeError.
void copyContent(const QString &sourcePath, const QString &targetPath);

// Renames temporaryPath (in the same folder) over filePath, giving it
// filePath's permissions, or newFileMode (by default those a new file gets
// under the process's umask); a symbolic link is followed, the link kept. Throws OfficeError naming
// filePath; the temporary file is then left to the caller.
void moveIntoPlace(const QString &temporaryPath, const QString &filePath,
                   std::optional<mode_t> newFileMode = std::nullopt);

} // namespace SaveFile
