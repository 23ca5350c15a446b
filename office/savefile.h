#pragma once

#include <QString>

#include <functional>

// Writing a file so that a failure never leaves it half-written: the content
// goes to a temporary file in the same folder, which is then renamed over the
// target and given the target's permissions.
namespace SaveFile {

// Throws OfficeError naming filePath when the file or its folder is read-only
// (by its permission bits: root, who may write anyway, is held to them too,
// so a file the user marked read-only is not replaced behind their back).
void checkWritable(const QString &filePath);

// Calls write with the temporary file's path; write throws on failure. The
// temporary file is removed when anything fails, and the target left as it was.
void writeAtomically(const QString &filePath,
                     const std::function<void(const QString &temporaryPath)> &write);

// Renames temporaryPath (in the same folder) over filePath, giving it
// filePath's permissions, or those a new file gets. Throws OfficeError naming
// filePath; the temporary file is then left to the caller.
void moveIntoPlace(const QString &temporaryPath, const QString &filePath);

} // namespace SaveFile
