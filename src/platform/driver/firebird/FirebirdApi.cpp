#include "platform/driver/firebird/FirebirdApi.h"

#include <QStringList>
#include <cstring>
#include <vector>

#include "platform/driver/firebird/FirebirdClient.h"

namespace driver::fb {

Firebird::IMaster* Master() {
  static Firebird::IMaster* master = FirebirdClient().get_master_interface();
  return master;
}

namespace {

// Calls fn(code) for every error code of the vector.
template <class Fn>
void ForEachCode(const intptr_t* v, Fn fn) {
  if (v == nullptr) return;
  while (*v != isc_arg_end) {
    const intptr_t type = v[0];
    if (type == isc_arg_gds) fn(v[1]);
    v += (type == isc_arg_cstring) ? 3 : 2;
  }
}

bool IsLossCode(intptr_t code) {
  switch (code) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_net_connect_err:
    case isc_net_connect_listen_err:
    case isc_net_event_connect_err:
    case isc_net_event_listen_err:
    case isc_net_init_error:
    case isc_net_server_shutdown:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_att_shutdown:
    case isc_shutdown:
    case isc_bad_db_handle:
    // What the client says when the link drops while it is being established.
    case isc_connect_reject:
      return true;
    default:
      return false;
  }
}

// A wait on a lock held by another transaction that ended in a conflict (with WaitOnLocks the
// server reports a lock wait that timed out this way too) or timed out on a lock of its own kind.
bool IsLockCode(intptr_t code) { return code == isc_deadlock || code == isc_lock_timeout; }

}  // namespace

bool IsConnectionLost(const intptr_t* errors) {
  bool lost = false;
  ForEachCode(errors, [&](intptr_t code) { lost = lost || IsLossCode(code); });
  return lost;
}

bool HasErrorCode(const intptr_t* errors, intptr_t code) {
  bool found = false;
  ForEachCode(errors, [&](intptr_t c) { found = found || c == code; });
  return found;
}

sysutils::TDatabaseFault FaultOf(const intptr_t* errors) {
  bool lock = false;
  ForEachCode(errors, [&](intptr_t code) { lock = lock || IsLockCode(code); });
  if (IsConnectionLost(errors)) return sysutils::TDatabaseFault::ConnectionLost;
  return lock ? sysutils::TDatabaseFault::LockConflict : sysutils::TDatabaseFault::Other;
}

QString NetworkLine(const QString& host) {
  return QStringLiteral("Unable to complete network request to host \"%1\".").arg(host);
}

QString StatusText(const intptr_t* errors, const TextCodec& codec, const QString& host) {
  QStringList lines;
  if (errors != nullptr) {
    std::vector<char> buffer(4096);
    const ISC_STATUS* v = reinterpret_cast<const ISC_STATUS*>(errors);
    for (;;) {
      const ISC_LONG n = FirebirdClient().interpret(buffer.data(), static_cast<unsigned>(buffer.size()), &v);
      if (n <= 0) break;
      lines << codec.Decode(buffer.data(), static_cast<int>(std::strlen(buffer.data())));
    }
  }
  if (lines.isEmpty()) lines << QStringLiteral("Erro desconhecido do cliente Firebird");
  if (IsConnectionLost(errors)) {
    bool said = false;
    for (const QString& line : lines)
      said = said || line.startsWith(QLatin1String("Unable to complete network request to host"));
    if (!said) lines.prepend(NetworkLine(host));
  }
  return lines.join(QLatin1Char('\n'));
}

TFieldType FieldTypeOf(unsigned type, int subType, int scale) {
  switch (type) {
    case SQL_SHORT: return scale < 0 ? TFieldType::ftBCD : TFieldType::ftSmallint;
    case SQL_LONG: return scale < 0 ? TFieldType::ftBCD : TFieldType::ftInteger;
    case SQL_INT64: return scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return TFieldType::ftFloat;
    case SQL_TEXT:
    case SQL_VARYING: return TFieldType::ftString;
    case SQL_BLOB: return subType == isc_blob_text ? TFieldType::ftMemo : TFieldType::ftBlob;
    case SQL_TIMESTAMP: return TFieldType::ftTimeStamp;
    case SQL_TYPE_DATE: return TFieldType::ftDate;
    case SQL_TYPE_TIME: return TFieldType::ftTime;
    case SQL_BOOLEAN: return TFieldType::ftBoolean;
    default: return TFieldType::ftUnknown;
  }
}

unsigned CharSetId(const TextCodec& codec) {
  switch (codec.kind()) {
    case TextCodec::Kind::Win1252: return 53;
    case TextCodec::Kind::Latin1: return 21;
    case TextCodec::Kind::Utf8: return 4;
  }
  return 0;
}

}  // namespace driver::fb
