#pragma once
// The bare Firebird client that the benchmarks measure the system against: a status that throws
// on errors and an attachment with the system's character set, dialect and transaction options.
#include <firebird/Interface.h>
#include <ibase.h>

#include <QFile>
#include <QString>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/driver/Backend.h"
#include "platform/sysutils/Win1252.h"
#include "rules/URegraSQL.h"

namespace bench {

struct RawStatus {
  RawStatus() : raw(Firebird::fb_get_master_interface()->getStatus()), wrapper(raw) {}
  ~RawStatus() { raw->dispose(); }
  RawStatus(const RawStatus&) = delete;
  RawStatus& operator=(const RawStatus&) = delete;
  void Check(const char* what) {
    if (wrapper.getState() & Firebird::IStatus::STATE_ERRORS) {
      char text[1024];
      Firebird::fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text, &wrapper);
      throw std::runtime_error(std::string(what) + ": " + text);
    }
  }
  Firebird::IStatus* raw;
  Firebird::CheckStatusWrapper wrapper;
};

// The system's statement lines with '?' for its named parameters.
inline QString Posicional(const QStringList& linhas) { return driver::ToPositional(rules::sql::TextoDe(linhas), driver::SqlLanguage::Firebird).text; }

// An input message of integers and texts with a fixed layout, built once: each text field has
// its room in bytes, and texts meant for blob columns go inline as well (the server makes the
// blob), so that no blob costs calls of its own. This is how a careful client binds values.
class RawMessage {
 public:
  static constexpr unsigned kInteger = 0;
  // rooms: per field, kInteger or the room of a WIN1252 text in bytes.
  RawMessage(RawStatus& st, std::initializer_list<unsigned> rooms) : st_(st), rooms_(rooms) {
    Firebird::IMetadataBuilder* b =
        Firebird::fb_get_master_interface()->getMetadataBuilder(&st_.wrapper, static_cast<unsigned>(rooms_.size()));
    for (unsigned i = 0; i < rooms_.size(); ++i) {
      b->setType(&st_.wrapper, i, (rooms_[i] == kInteger ? SQL_LONG : SQL_VARYING) + 1);
      b->setLength(&st_.wrapper, i, rooms_[i] == kInteger ? 4 : rooms_[i]);
      if (rooms_[i] != kInteger) b->setCharSet(&st_.wrapper, i, 53);  // WIN1252
    }
    meta_ = b->getMetadata(&st_.wrapper);
    b->release();
    st_.Check("metadata");
    buffer_.assign(meta_->getMessageLength(&st_.wrapper), 0);
    for (unsigned i = 0; i < rooms_.size(); ++i) offsets_.push_back(meta_->getOffset(&st_.wrapper, i));
    // Never NULL: the null flags stay 0.
  }
  ~RawMessage() { meta_->release(); }
  RawMessage(const RawMessage&) = delete;
  RawMessage& operator=(const RawMessage&) = delete;

  void Integer(size_t i, int32_t v) { std::memcpy(buffer_.data() + offsets_[i], &v, sizeof v); }
  void Text(size_t i, const QString& s) { Bytes(i, sysutils::ToWin1252(s)); }
  void Bytes(size_t i, const QByteArray& b) {
    if (rooms_[i] == kInteger || static_cast<unsigned>(b.size()) > rooms_[i])
      throw std::runtime_error("a text longer than its room in the raw message");
    const auto length = static_cast<uint16_t>(b.size());
    std::memcpy(buffer_.data() + offsets_[i], &length, sizeof length);
    std::memcpy(buffer_.data() + offsets_[i] + sizeof length, b.constData(), length);
  }
  Firebird::IMessageMetadata* Meta() const { return meta_; }
  void* Buffer() { return buffer_.data(); }

 private:
  RawStatus& st_;
  std::vector<unsigned> rooms_;
  Firebird::IMessageMetadata* meta_ = nullptr;
  std::vector<unsigned char> buffer_;
  std::vector<unsigned> offsets_;
};

// The rule row of the rule insert, with rooms as the columns are declared (the memos get the room
// of their longest text), filled as the editor fills a new rule's row.
inline RawMessage RuleRowMessage(RawStatus& st) {
  return RawMessage(st, {RawMessage::kInteger, 100, 200, 4000, 4000, 200, RawMessage::kInteger, RawMessage::kInteger,
                         RawMessage::kInteger, 4000, RawMessage::kInteger, RawMessage::kInteger});
}

inline void FillRuleRow(RawMessage& m, int cod, const QString& programa, const QString& nome,
                        const QString& observacoes, const QString& comando, const QString& mensagem) {
  m.Integer(0, cod);
  m.Text(1, programa);
  m.Text(2, nome);
  m.Text(3, observacoes);
  m.Text(4, comando);
  m.Text(5, mensagem);
  m.Integer(6, 14);
  m.Integer(7, 1);
  m.Integer(8, 0);
  m.Text(9, QString());
  m.Integer(10, 0);
  m.Integer(11, 6);
}

class RawAttachment {
 public:
  // config: a per-attachment configuration ("Providers=Engine12"), or null.
  explicit RawAttachment(const QString& path, const char* config = nullptr) { Attach(path, "SYSDBA", {}, config); }
  // Through a server, with a login.
  RawAttachment(const QString& attachName, const QString& user, const QString& password) {
    Attach(attachName, user.toUtf8(), password.toUtf8(), nullptr);
  }
  ~RawAttachment() { att_->detach(&st_.wrapper); }
  RawAttachment(const RawAttachment&) = delete;
  RawAttachment& operator=(const RawAttachment&) = delete;

  Firebird::ITransaction* Begin() {
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                        isc_tpb_wait};
    Firebird::ITransaction* t = att_->startTransaction(&st_.wrapper, sizeof tpb, tpb);
    st_.Check("start");
    return t;
  }
  Firebird::IStatement* Prepare(Firebird::ITransaction* tra, const QString& sql) {
    Firebird::IStatement* s = att_->prepare(&st_.wrapper, tra, 0, sysutils::ToWin1252(sql).constData(), 3,
                                            Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    st_.Check("prepare");
    return s;
  }

  // A select of one integer column followed by text columns, in a transaction of its own, through
  // a minimal loop: one buffer, every text decoded to a QString (NULL gives an empty one), then
  // onRow(integer, texts), which may move the texts away.
  template <class OnRow>
  void FetchRows(const QString& sql, OnRow onRow) {
    Firebird::ITransaction* tra = Begin();
    Firebird::IStatement* stmt = Prepare(tra, sql);
    Firebird::IMessageMetadata* meta = stmt->getOutputMetadata(&st_.wrapper);
    const unsigned n = meta->getCount(&st_.wrapper);
    std::vector<unsigned> offsets(n), nulls(n);
    for (unsigned i = 0; i < n; ++i) {
      offsets[i] = meta->getOffset(&st_.wrapper, i);
      nulls[i] = meta->getNullOffset(&st_.wrapper, i);
    }
    std::vector<unsigned char> row(meta->getMessageLength(&st_.wrapper));
    std::vector<QString> texts(n > 0 ? n - 1 : 0);
    Firebird::IResultSet* rs = stmt->openCursor(&st_.wrapper, tra, nullptr, nullptr, meta, 0);
    st_.Check("open");
    while (rs->fetchNext(&st_.wrapper, row.data()) == Firebird::IStatus::RESULT_OK) {
      int32_t code;
      std::memcpy(&code, row.data() + offsets[0], sizeof code);
      for (unsigned i = 1; i < n; ++i) {
        short null;
        std::memcpy(&null, row.data() + nulls[i], sizeof null);
        if (null) {
          texts[i - 1] = QString();
          continue;
        }
        uint16_t length;
        std::memcpy(&length, row.data() + offsets[i], sizeof length);
        texts[i - 1] = sysutils::FromWin1252(reinterpret_cast<const char*>(row.data() + offsets[i] + 2), length);
      }
      onRow(code, texts);
    }
    st_.Check("fetch");
    rs->close(&st_.wrapper);
    meta->release();
    stmt->free(&st_.wrapper);
    tra->commit(&st_.wrapper);
    st_.Check("commit");
  }

  Firebird::IAttachment* Attachment() const { return att_; }

 protected:
  RawStatus st_;
  Firebird::IAttachment* att_ = nullptr;

 private:
  void Attach(const QString& name, const QByteArray& user, const QByteArray& password, const char* config) {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IXpbBuilder* dpb =
        master->getUtilInterface()->getXpbBuilder(&st_.wrapper, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st_.wrapper, isc_dpb_user_name, user.constData());
    if (!password.isEmpty()) dpb->insertString(&st_.wrapper, isc_dpb_password, password.constData());
    dpb->insertString(&st_.wrapper, isc_dpb_lc_ctype, "WIN1252");
    dpb->insertInt(&st_.wrapper, isc_dpb_sql_dialect, 3);
    if (config != nullptr) dpb->insertString(&st_.wrapper, isc_dpb_config, config);
    Firebird::IProvider* provider = master->getDispatcher();
    att_ = provider->attachDatabase(&st_.wrapper, QFile::encodeName(name).constData(),
                                    dpb->getBufferLength(&st_.wrapper), dpb->getBuffer(&st_.wrapper));
    provider->release();
    dpb->dispose();
    st_.Check("attach");
  }
};

}  // namespace bench
