#include "platform/driver/firebird/FirebirdClient.h"

#include <QString>

#include "platform/driver/firebird/FirebirdLockFolder.h"
#include "platform/sysutils/Exception.h"
#include "platform/sysutils/SharedLibrary.h"

namespace driver::fb {

namespace {

sysutils::TLoadedOnce<TFirebirdClient> g_client;

}  // namespace

bool LoadFirebirdClientFrom(const char* file, TFirebirdClient* client, QString* problem) {
  // Never unloaded, and global as a linked library is: the client keeps its state (attachments,
  // plugins, threads) for the life of the process, and its plugins are loaded after it.
  sysutils::TSharedLibrary library;
  if (!sysutils::TSharedLibrary::Open(file, "libfbclient2", "o acesso ao Firebird", true, &library, problem))
    return false;
  return library.Take("fb_get_master_interface", &client->get_master_interface, problem) &&
         library.Take("fb_interpret", &client->interpret, problem);
}

const TFirebirdClient& FirebirdClient() {
  QString problem;
  const TFirebirdClient* client = g_client.Get(
      [](TFirebirdClient& c, QString* problem) {
        // The client reads the lock folder once, as it loads.
        PrepareEmbeddedLockFolder();
        return LoadFirebirdClientFrom(kFirebirdClientFile, &c, problem);
      },
      &problem);
  if (!client)
    throw sysutils::EDatabaseError(QStringLiteral("O cliente do Firebird não pôde ser usado: %1").arg(problem));
  return *client;
}

}  // namespace driver::fb
