#pragma once
// Owners for ODBC handles: an environment, a connection or a statement handle is freed when its
// owner goes, and a connection handle that was connected is disconnected first, so no path frees
// one by hand.
#include <sql.h>
#include <sqlext.h>

#include <utility>

#include "platform/driver/odbc/OdbcLibrary.h"

namespace driver::odbc {

template <SQLSMALLINT Type>
class Handle {
 public:
  Handle() = default;
  ~Handle() { Free(); }
  Handle(Handle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)), connected_(std::exchange(other.connected_, false)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Free();
      handle_ = std::exchange(other.handle_, nullptr);
      connected_ = std::exchange(other.connected_, false);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // Allocates a handle under `parent` (SQL_NULL_HANDLE for an environment). False when the driver
  // manager refuses; the reason is then in the diagnostics of the parent.
  bool Allocate(SQLHANDLE parent) {
    Free();
    SQLHANDLE handle = nullptr;
    if (!SQL_SUCCEEDED(Odbc().AllocHandle(Type, parent, &handle))) return false;
    handle_ = handle;
    return true;
  }
  SQLHANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // A connection handle whose SQLDriverConnect succeeded: it is disconnected before it is freed.
  void SetConnected() {
    static_assert(Type == SQL_HANDLE_DBC, "only a connection handle connects");
    connected_ = true;
  }

  void Free() noexcept {
    if (handle_ == nullptr) return;
    if constexpr (Type == SQL_HANDLE_DBC) {
      if (connected_) Odbc().Disconnect(handle_);
    }
    Odbc().FreeHandle(Type, handle_);
    handle_ = nullptr;
    connected_ = false;
  }

 private:
  SQLHANDLE handle_ = nullptr;
  bool connected_ = false;
};

using EnvironmentHandle = Handle<SQL_HANDLE_ENV>;
using ConnectionHandle = Handle<SQL_HANDLE_DBC>;
using StatementHandle = Handle<SQL_HANDLE_STMT>;

}  // namespace driver::odbc
