#include <cstring>

#include "platform/driver/FirebirdConnection.h"
#include "platform/driver/SqlExpr.h"
#include "platform/driver/StatementDescriberImpl.h"
#include "platform/sysutils/Exception.h"

namespace driver {

namespace {

// Firebird: IAttachment::prepare in a read-only read-committed transaction; the statement type,
// the input and the output metadata come with the prepare.

TFieldType FirebirdFieldType(unsigned type, int subType, int scale) {
  switch (type & ~1u) {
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

StatementKind FirebirdKind(unsigned type) {
  switch (type) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd: return StatementKind::Select;
    case isc_info_sql_stmt_insert: return StatementKind::Insert;
    case isc_info_sql_stmt_update: return StatementKind::Update;
    case isc_info_sql_stmt_delete: return StatementKind::Delete;
    case isc_info_sql_stmt_exec_procedure: return StatementKind::Procedure;
    case isc_info_sql_stmt_ddl:
    case isc_info_sql_stmt_set_generator: return StatementKind::Ddl;
    case isc_info_sql_stmt_start_trans:
    case isc_info_sql_stmt_commit:
    case isc_info_sql_stmt_rollback:
    case isc_info_sql_stmt_savepoint: return StatementKind::Transaction;
    default: return StatementKind::Other;
  }
}

class FirebirdDescriber final : public TStatementDescriber::Impl {
 public:
  explicit FirebirdDescriber(fb::FirebirdConnection& conn) : conn_(conn) {}
  ~FirebirdDescriber() override {
    fb::EndQuietly(tra_, [](Firebird::ITransaction* t, Firebird::CheckStatusWrapper* s) { t->rollback(s); });
  }

  StatementDescription Describe(const QString& sql) override {
    QByteArray text;
    try {
      text = conn_.Codec().Encode(ToPositional(sql).text);
    } catch (const sysutils::Exception& e) {
      throw conn_.ErrorOf(e.Message());
    }
    auto* st = conn_.Status();
    if (tra_ == nullptr) {
      static const unsigned char kReadOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                                isc_tpb_rec_version, isc_tpb_nowait};
      tra_ = conn_.Attachment()->startTransaction(st, sizeof kReadOnly, kReadOnly);
      if (fb::Failed(st)) {
        tra_ = nullptr;
        conn_.Raise(st);
      }
    }
    Statement s;
    s.stmt = conn_.Attachment()->prepare(st, tra_, static_cast<unsigned>(text.size()), text.constData(),
                                         conn_.Dialect(), Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    if (fb::Failed(st)) {
      s.stmt = nullptr;
      conn_.Raise(st);
    }
    StatementDescription d;
    d.kind = FirebirdKind(s.stmt->getType(st));
    conn_.Check();
    s.in = s.stmt->getInputMetadata(st);
    conn_.Check();
    const unsigned inputs = s.in->getCount(st);
    conn_.Check();
    for (unsigned i = 0; i < inputs; ++i) {
      d.params.push_back(FirebirdFieldType(s.in->getType(st, i), s.in->getSubType(st, i), s.in->getScale(st, i)));
      conn_.Check();
    }
    s.out = s.stmt->getOutputMetadata(st);
    conn_.Check();
    const unsigned outputs = s.out->getCount(st);
    conn_.Check();
    for (unsigned i = 0; i < outputs; ++i) {
      TColumnInfo c;
      const char* alias = s.out->getAlias(st, i);
      conn_.Check();
      c.name = conn_.Codec().Decode(alias, static_cast<int>(std::strlen(alias)));
      const int scale = s.out->getScale(st, i);
      c.type = FirebirdFieldType(s.out->getType(st, i), s.out->getSubType(st, i), scale);
      c.scale = scale < 0 ? -scale : 0;
      conn_.Check();
      d.columns.push_back(c);
    }
    return d;
  }

 private:
  // The prepared statement and its metadata, released however the description ends.
  struct Statement {
    Firebird::IStatement* stmt = nullptr;
    Firebird::IMessageMetadata* in = nullptr;
    Firebird::IMessageMetadata* out = nullptr;
    ~Statement() {
      if (in != nullptr) in->release();
      if (out != nullptr) out->release();
      fb::EndQuietly(stmt, [](Firebird::IStatement* s, Firebird::CheckStatusWrapper* w) { s->free(w); });
    }
  };

  fb::FirebirdConnection& conn_;
  Firebird::ITransaction* tra_ = nullptr;
};

}  // namespace

std::unique_ptr<TStatementDescriber::Impl> FirebirdDescriberFor(BackendConnection* backend) {
  auto* f = dynamic_cast<fb::FirebirdConnection*>(backend);
  if (f == nullptr) return nullptr;
  return std::make_unique<FirebirdDescriber>(*f);
}

}  // namespace driver
