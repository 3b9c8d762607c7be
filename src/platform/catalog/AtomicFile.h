#pragma once
// Writing a whole file so that its path holds either what was there before or the complete new
// contents: the bytes go to a temporary file in the same folder, which is then renamed.
#include <QByteArray>
#include <QString>

namespace catalog {

enum class TExistingFile { Keep, Replace };

// With Keep, a file already at `path` is left alone and EInOutError says it exists (checked by
// the rename itself, so a file appearing meanwhile is not overwritten either). Raises
// sysutils::EInOutError naming the file on any failure; the temporary file is removed then.
void WriteFileAtomically(const QString& path, const QByteArray& bytes, TExistingFile existing);

}  // namespace catalog
