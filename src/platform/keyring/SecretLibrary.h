#pragma once
// The libsecret functions (and the GLib, GObject and GIO functions that come with it) that the
// keyring uses, taken from the library when the keyring is first needed. libsecret brings GIO,
// GObject and libgcrypt; linking them would make every start of the program pay for loading and
// binding them, for a feature that a start with a stored password never uses.
// GIO names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include <libsecret/secret.h>
#pragma GCC diagnostic pop
#pragma pop_macro("signals")

#include <QString>

namespace keyring {

// The library file, by its ABI name (Debian's libsecret-1-0).
inline constexpr const char* kSecretLibraryFile = "libsecret-1.so.0";

struct TSecretFunctions {
  decltype(&::secret_password_lookupv_sync) lookupv_sync;
  decltype(&::secret_password_storev_sync) storev_sync;
  decltype(&::secret_password_clearv_sync) clearv_sync;
  decltype(&::secret_password_free) password_free;
  decltype(&::g_hash_table_new) hash_table_new;
  decltype(&::g_hash_table_insert) hash_table_insert;
  decltype(&::g_hash_table_unref) hash_table_unref;
  decltype(&::g_str_hash) str_hash;
  decltype(&::g_str_equal) str_equal;
  decltype(&::g_error_free) error_free;
  decltype(&::g_object_unref) object_unref;
  decltype(&::g_cancellable_new) cancellable_new;
  decltype(&::g_cancellable_cancel) cancellable_cancel;
  decltype(&::g_bus_get_sync) bus_get_sync;
  decltype(&::g_dbus_connection_new_for_address_sync) connection_new_for_address_sync;
  decltype(&::g_dbus_connection_set_exit_on_close) connection_set_exit_on_close;
  decltype(&::g_dbus_connection_call_sync) connection_call_sync;
  decltype(&::g_dbus_connection_close_sync) connection_close_sync;
  decltype(&::g_variant_new) variant_new;
  decltype(&::g_variant_get) variant_get;
  decltype(&::g_variant_unref) variant_unref;
};

// The system's libsecret, loaded on the first call; later calls answer the same functions. Null,
// with `problem` told for the user, when it cannot be used; a failed load is tried again on the
// next call. Any thread.
const TSecretFunctions* LoadSecret(QString* problem);

}  // namespace keyring
