#pragma once
// Text values of Jet 4 files: UTF-16LE, or "compressed" (the bytes FF FE, then one byte per
// character of U+0001..U+00FF; a byte 0 switches between one-byte and two-byte characters).
#include <QByteArray>
#include <QString>

namespace catalog {

QString DecodeJetText(const unsigned char* data, int size);
// The shorter of the two forms. The caller refuses characters outside the Basic Multilingual
// Plane beforehand: Jet text holds UCS-2.
QByteArray EncodeJetText(const QString& text);
// Index of the first character outside the Basic Multilingual Plane (a surrogate), or -1.
int FirstNonBmp(const QString& text);

}  // namespace catalog
