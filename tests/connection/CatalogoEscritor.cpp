// A writer of the catalogue that never stops, for the test that kills it in the middle of a write:
// it renames the connection "Contador <n>" to "Contador <n+1>" through the connection windows' own
// writing, over and over, and prints each number once its catalogue is in place.
//   catalogo_escritor ARQUIVO.mdb N
#include <QCoreApplication>
#include <cstdio>

#include "connection/UCatalogoConexoes.h"
#include "platform/sysutils/Exception.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  const QString arquivo = QString::fromLocal8Bit(argv[1]);
  const std::optional<connection::TConexaoCatalogo> inicio =
      connection::LerConexao(arquivo, QStringLiteral("Contador %1").arg(QString::fromLatin1(argv[2])));
  if (!inicio) return 3;
  connection::TConexaoCatalogo atual = *inicio;
  for (long n = QString::fromLatin1(argv[2]).toLong() + 1;; ++n) {
    connection::TConexaoCatalogo proximo = atual;
    proximo.NomeConexao = QStringLiteral("Contador %1").arg(n);
    try {
      if (connection::GravarMudanca(arquivo, arquivo, {atual, proximo}) != connection::TResultadoGravacao::Gravada)
        return 4;
    } catch (const sysutils::Exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 5;
    }
    std::printf("%ld\n", n);
    std::fflush(stdout);
    atual = proximo;
  }
}
