#pragma once
// The two entry points of the Firebird client library that the Firebird back end calls by name,
// taken from the library when a Firebird database is first used. Everything else of the client is
// reached through the interfaces its master interface hands out. Linking the client would make
// every start of the program load and bind it (and the libraries it needs) before the first
// window shows.
#include <firebird/Interface.h>
#include <ibase.h>

#include <QString>

namespace driver::fb {

// The library file, by its ABI name (Debian's libfbclient2).
inline constexpr const char* kFirebirdClientFile = "libfbclient.so.2";

struct TFirebirdClient {
  decltype(&Firebird::fb_get_master_interface) get_master_interface;
  decltype(&::fb_interpret) interpret;
};

// The client's functions, the library loaded on the first call. Throws sysutils::EDatabaseError,
// telling the library and the loader's reason, when it cannot be used; a failed load is tried
// again on the next call. Any thread.
const TFirebirdClient& FirebirdClient();

// Loads `file` as the Firebird client into `client`; false with `problem` told when it cannot.
// For checking how a missing or wrong library is told.
bool LoadFirebirdClientFrom(const char* file, TFirebirdClient* client, QString* problem);

}  // namespace driver::fb
