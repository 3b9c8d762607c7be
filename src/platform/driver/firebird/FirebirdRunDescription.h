#pragma once
// What running a prepared statement needs besides the statement itself: whether it opens a
// cursor, its result columns with the row buffer's layout, and its input message. A shared
// statement keeps it while it is free, so that the next cursor to borrow the statement describes
// nothing again.
#include <memory>
#include <vector>

#include "platform/driver/DB.h"
#include "platform/driver/firebird/FirebirdApi.h"
#include "platform/driver/firebird/FirebirdDescribe.h"
#include "platform/driver/firebird/FirebirdInput.h"

namespace driver::fb {

// A result column: its shape and where its value and NULL flag lie in the row buffer.
struct ResultColumn : ItemShape {
  unsigned offset = 0;
  unsigned nullOffset = 0;
};

struct RunDescription {
  bool hasCursor = false;
  Ref<Firebird::IMessageMetadata> outMeta;
  std::vector<ResultColumn> cols;
  std::vector<TColumnInfo> columns;
  unsigned rowLength = 0;
  FirebirdInput input;
};

}  // namespace driver::fb
