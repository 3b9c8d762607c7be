#pragma once
// The input message of a Firebird statement: the values of the named parameters, typed as they
// were given (integer, text, memo, ...) and converted by the server to what each '?' needs. A
// parameter that feeds a blob goes inline as text (the server makes the blob) unless it is too
// long for a message, then as a blob of its own; text goes in the connection character set.
#include <QByteArray>
#include <vector>

#include "platform/driver/DB.h"
#include "platform/driver/firebird/FirebirdApi.h"
#include "platform/driver/firebird/FirebirdDescribe.h"

namespace driver::fb {

class FirebirdConnection;

class FirebirdInput {
 public:
  FirebirdInput() = default;
  FirebirdInput(const FirebirdInput&) = delete;
  FirebirdInput& operator=(const FirebirdInput&) = delete;
  // Moves with the statement it describes (see FirebirdRunDescription.h).
  FirebirdInput(FirebirdInput&&) noexcept = default;
  FirebirdInput& operator=(FirebirdInput&&) noexcept = default;

  // Takes the parameter description of a freshly prepared statement.
  void Describe(FirebirdConnection& conn, Ref<Firebird::IMessageMetadata> server);
  // The parameters as described.
  int Count() const { return static_cast<int>(described_.size()); }
  TFieldType FieldType(int index) const;
  // Whether the parameter is a CHAR or VARCHAR that holds a text of `chars` characters, `bytes`
  // bytes in the connection's character set.
  bool HoldsText(int index, qsizetype chars, qsizetype bytes) const;
  // Builds the message for one run; blobs are created in `tra`. The shape each value goes in is
  // chosen first, the message layout is built again only when those shapes changed, then the
  // values are written.
  void Bind(FirebirdConnection& conn, Firebird::ITransaction* tra, const std::vector<const TParam*>& values,
            const std::vector<QString>& names);
  // The message of the last Bind; none for a statement without parameters.
  Firebird::IMessageMetadata* Metadata() const { return described_.empty() ? nullptr : bound_.get(); }
  unsigned char* Buffer() { return described_.empty() ? nullptr : buffer_.data(); }
  void Release();

 private:
  // The shape of each value of this run into want_, with the texts encoded into text_.
  void ChooseShapes(FirebirdConnection& conn, const std::vector<const TParam*>& values,
                    const std::vector<QString>& names);
  // The message layout for want_: its metadata, buffer and offsets.
  void BuildMessage(FirebirdConnection& conn);
  // The values into the buffer; blobs are created in `tra`.
  void WriteValues(FirebirdConnection& conn, Firebird::ITransaction* tra, const std::vector<const TParam*>& values);

  Ref<Firebird::IMessageMetadata> server_;
  Ref<Firebird::IMessageMetadata> bound_;
  std::vector<ItemShape> described_;
  std::vector<ItemShape> shapes_;  // of the message built last
  std::vector<ItemShape> want_;    // of this run
  std::vector<unsigned> offsets_, nullOffsets_;
  std::vector<QByteArray> text_;
  std::vector<unsigned char> buffer_;
};

}  // namespace driver::fb
