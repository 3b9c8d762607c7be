#pragma once
// Windows-1252, the code page of the company databases (connection character set WIN1252) and of
// the passwords stored in the catalogue. The five undefined positions map to the C1 controls of the
// same value so that every byte survives a round trip.
#include <QByteArray>
#include <QString>

namespace sysutils {

QString FromWin1252(const char* data, int size);
inline QString FromWin1252(const QByteArray& bytes) { return FromWin1252(bytes.constData(), bytes.size()); }

// Index of the first character that Windows-1252 cannot hold, or -1.
int FirstNonWin1252(const QString& text);
// Raises EConvertError naming the first character that cannot be written.
QByteArray ToWin1252(const QString& text);

}  // namespace sysutils
