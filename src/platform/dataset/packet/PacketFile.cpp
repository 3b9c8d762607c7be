#include "platform/dataset/packet/PacketFile.h"

#include <fcntl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "platform/dataset/packet/BinaryPacket.h"
#include "platform/dataset/packet/LegacyPacket.h"
#include "platform/dataset/packet/PacketReader.h"
#include "platform/sysutils/Exception.h"

namespace dataset {

namespace {

constexpr qint64 kWriteBack = 8 * 1024 * 1024;

// Whether the bytes begin with the signature, or are a beginning of it (a cut file).
bool StartsLike(const Buffer& bytes, const char* signature, size_t length) {
  return std::memcmp(bytes.Data(), signature, std::min(bytes.Size(), length)) == 0;
}

}  // namespace

void RefusePacket(const QString& source, const QString& problem) {
  throw sysutils::EDBClient(QStringLiteral("Pacote de dados inválido no arquivo '%1': %2.").arg(source, problem));
}

QByteArray EncodePacket(const Table& table, TPacketLayout layout) {
  return layout == TPacketLayout::Binary ? EncodeBinaryPacket(table) : EncodeLegacyPacket(table);
}

std::shared_ptr<Table> DecodePacket(Buffer bytes, const QString& source) {
  if (bytes.Size() == 0) RefusePacket(source, QStringLiteral("arquivo vazio"));
  if (StartsLike(bytes, kBinaryPacketSignature, sizeof kBinaryPacketSignature))
    return DecodeBinaryPacket(bytes.Data(), bytes.Size(), source);
  if (StartsLike(bytes, kLegacyPacketMagic, sizeof kLegacyPacketMagic)) return DecodeLegacyPacket(std::move(bytes), source);
  RefusePacket(source, QStringLiteral("assinatura desconhecida, não é um pacote de dados"));
}

void WritePacketFile(const Table& table, const QString& fileName, TPacketLayout layout) {
  const QFileInfo info(fileName);
  const QString folder = info.absolutePath();
  auto fail = [&fileName](const QString& why) {
    throw sysutils::EInOutError(QStringLiteral("Não foi possível gravar o arquivo '%1': %2").arg(fileName, why));
  };
  if (!QFileInfo(folder).isDir()) fail(QStringLiteral("a pasta '%1' não existe").arg(QDir::toNativeSeparators(folder)));
  if (info.isDir()) fail(QStringLiteral("já existe uma pasta com esse nome"));
  // A temporary file beside the target replaces it only once complete (QSaveFile commit).
  QSaveFile file(fileName);
  // Unbuffered: the pieces are large, and what was written is in the system's hands at once.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    if (!QFileInfo(folder).isWritable()) fail(QStringLiteral("sem permissão de escrita na pasta '%1'").arg(QDir::toNativeSeparators(folder)));
    fail(file.errorString());
  }
  qint64 written = 0, handedToDisk = 0;
  const auto sink = [&](const char* p, qsizetype n) {
    // A short write (disk full, file size limit) is retried so that the system's reason shows.
    while (n > 0) {
      const qint64 done = file.write(p, n);
      if (done <= 0) {
        const QString why = file.errorString();
        file.cancelWriting();
        fail(QStringLiteral("erro de gravação (%1)").arg(why));
      }
      p += done;
      n -= done;
      written += done;
    }
#if defined(__linux__)
    // The disk starts on what is written while the rest is still being encoded, so that the flush
    // of the commit has little left to wait for. Only a request: the commit still flushes it all.
    if (written - handedToDisk >= kWriteBack) {
      sync_file_range(file.handle(), handedToDisk, written - handedToDisk, SYNC_FILE_RANGE_WRITE);
      handedToDisk = written;
    }
#endif
  };
  try {
    if (layout == TPacketLayout::Binary) {
      WriteBinaryPacket(table, sink, [&] {
        written = handedToDisk = 0;
        if (!file.seek(0) || !file.resize(0)) {
          const QString why = file.errorString();
          file.cancelWriting();
          fail(QStringLiteral("erro de gravação (%1)").arg(why));
        }
      });
    } else {
      WriteLegacyPacket(table, sink);
    }
  } catch (const sysutils::EDBClient&) {
    file.cancelWriting();  // the content does not fit the layout: the old file stays as it was
    throw;
  }
  if (!file.commit()) fail(QStringLiteral("a gravação não pôde ser concluída (%1)").arg(file.errorString()));
}

std::shared_ptr<Table> ReadPacketFile(const QString& fileName) {
  auto fail = [&fileName](const QString& why) {
    throw sysutils::EInOutError(QStringLiteral("Não foi possível ler o arquivo '%1': %2").arg(fileName, why));
  };
  const QFileInfo info(fileName);
  if (!info.exists()) fail(QStringLiteral("o arquivo não existe"));
  if (!info.isFile()) fail(QStringLiteral("não é um arquivo comum"));
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    if (!info.isReadable()) fail(QStringLiteral("sem permissão de leitura"));
    fail(file.errorString());
  }
  const qint64 size = file.size();
  // A binary packet is read a piece at a time, its rows built as its records come, so that the
  // whole file is never in memory beside them; the few packets that need their whole bytes (and
  // faulty ones, whose fault the whole reading names) are read again in one piece.
  const auto read = [&](char* into, size_t n) {
    const qint64 got = file.read(into, static_cast<qint64>(n));
    if (got < 0) fail(file.errorString());
    return static_cast<size_t>(got);
  };
  char first[sizeof kBinaryPacketSignature] = {};
  if (read(first, sizeof first) == sizeof first && std::memcmp(first, kBinaryPacketSignature, sizeof first) == 0) {
    if (!file.seek(0)) fail(file.errorString());
    if (auto table = ReadBinaryPacket(read, static_cast<size_t>(size), fileName)) return table;
  }
  if (!file.seek(0)) fail(file.errorString());
  Buffer bytes;
  try {
    bytes = Buffer::Allocate(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    fail(QStringLiteral("memória insuficiente para %1 bytes").arg(size));
  }
  qint64 done = 0;
  while (done < size) {
    const qint64 got = file.read(bytes.Data() + done, size - done);
    if (got < 0) fail(file.errorString());
    if (got == 0) break;  // shrank while being read: the checks below refuse it
    done += got;
  }
  bytes.Truncate(static_cast<size_t>(done));
  return DecodePacket(std::move(bytes), fileName);
}

}  // namespace dataset
