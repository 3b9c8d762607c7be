/*
 * Fills one table of function pointers from the libsecret shared library and gives callers access
 * to it. LoadSecret hands a loader to the process-wide holder, and that loader runs LoadFrom,
 * which opens the library and then looks the functions up by their exported names. Success travels
 * back as a bool inside the loader and as a non-null pointer to the caller.
 */
#include "platform/keyring/SecretLibrary.h"

#include "platform/sysutils/SharedLibrary.h"

namespace keyring {

namespace {

sysutils::TLoadedOnce<TSecretFunctions> g_secret;

bool LoadFrom(const char* file, TSecretFunctions* f, QString* problem) {
  // Never unloaded: GLib's type system keeps the types GIO registers for the life of the process.
  // The GLib, GObject and GIO functions are found through the library, which depends on them.
  sysutils::TSharedLibrary library;
  if (!sysutils::TSharedLibrary::Open(file, "libsecret-1-0", "o chaveiro do sistema", false, &library, problem))
    return false;
  // The chain stops at the first name that cannot be taken, so no later lookup touches `problem`
  // after that failure. The members after that name are then not filled in, which is why the table
  // must not be used after a false result. A member added to TSecretFunctions needs its own Take
  // here, or its pointer is never set.
  return library.Take("secret_password_lookupv_sync", &f->lookupv_sync, problem) &&
         library.Take("secret_password_storev_sync", &f->storev_sync, problem) &&
         library.Take("secret_password_clearv_sync", &f->clearv_sync, problem) &&
         library.Take("secret_password_free", &f->password_free, problem) &&
         library.Take("g_hash_table_new", &f->hash_table_new, problem) &&
         library.Take("g_hash_table_insert", &f->hash_table_insert, problem) &&
         library.Take("g_hash_table_unref", &f->hash_table_unref, problem) &&
         library.Take("g_str_hash", &f->str_hash, problem) && library.Take("g_str_equal", &f->str_equal, problem) &&
         library.Take("g_error_free", &f->error_free, problem) &&
         library.Take("g_object_unref", &f->object_unref, problem) &&
         library.Take("g_cancellable_new", &f->cancellable_new, problem) &&
         library.Take("g_cancellable_cancel", &f->cancellable_cancel, problem) &&
         library.Take("g_bus_get_sync", &f->bus_get_sync, problem) &&
         library.Take("g_dbus_connection_new_for_address_sync", &f->connection_new_for_address_sync, problem) &&
         library.Take("g_dbus_connection_set_exit_on_close", &f->connection_set_exit_on_close, problem) &&
         library.Take("g_dbus_connection_call_sync", &f->connection_call_sync, problem) &&
         library.Take("g_dbus_connection_close_sync", &f->connection_close_sync, problem) &&
         library.Take("g_variant_new", &f->variant_new, problem) &&
         library.Take("g_variant_get", &f->variant_get, problem) &&
         library.Take("g_variant_unref", &f->variant_unref, problem);
}

}  // namespace

const TSecretFunctions* LoadSecret(QString* problem) {
  // The holder supplies both the table to fill and the inner `problem`, so the lambda captures
  // nothing.
  return g_secret.Get([](TSecretFunctions& f, QString* problem) { return LoadFrom(kSecretLibraryFile, &f, problem); },
                      problem);
}

}  // namespace keyring
