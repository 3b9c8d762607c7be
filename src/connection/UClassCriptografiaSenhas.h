#pragma once
// The password decoder: a catalogue row may keep its database password in a stored form (Base64
// of the password's lines, each byte shifted by the key ChaveCriptografia). Decoding never raises:
// anything that cannot be decoded gives the empty password. The encoder, its exact inverse, serves
// the catalogue tool and the tests.
#include <QByteArray>
#include <QObject>
#include <QString>

// Reads ChaveCriptografia from the zorv-regras.ini in use (sysutils::SettingsFilePath: beside the
// executable, else in the user's or the machine's configuration folder; "58463951" when absent).
// Called once by the start sequence before the window toolkit runs. Raises EConvertError when the
// setting holds a character that Windows-1252 cannot hold (the key is a Windows-1252 byte string).
void CarregarChaveCriptografia();
// Sets the key directly (tests, and the catalogue tool's --chave-de). Same rule as above.
void DefinirChaveCriptografia(const QString& chave);
// The key bytes in use.
QByteArray ChaveCriptografia();

class TCriptografiaSenha : public QObject {
  Q_OBJECT

 public:
  explicit TCriptografiaSenha(QObject* owner);

  // The password kept in `stored` (the catalogue's text). Mode 1 also drops the five characters
  // written before the password. Empty when the text cannot be decoded.
  QString DescriptografarSenha(const QString& stored, int mode) const;
  // Base64-decodes `stored`, splits it into lines (CR, LF or CR LF; a byte 0 ends the text),
  // unshifts each line with `key` and joins them, each followed by CR LF. Empty on any failure.
  static QByteArray DecifrarTexto(const QByteArray& stored, const QByteArray& key);

  // The stored form of `password` with the key in use. Mode 1 writes `prefix` (five characters;
  // five random letters and digits when empty) before the password. Raises EConvertError, with the
  // reason, for a password that would not decode back to itself.
  QString CriptografarSenha(const QString& password, int mode, const QString& prefix = QString()) const;
  // Inverse of DecifrarTexto for a text that decodes back to itself; no checks.
  static QByteArray CifrarTexto(const QByteArray& plain, const QByteArray& key);
};
