#pragma once
// Start-up as the program runs it, for tests: a temporary executable folder holding the catalogue
// file written by our Jet writer, empty temporary user and machine configuration folders (the other
// places a catalogue is looked up), the connection slot registry set up as unit start-up leaves it,
// no connection chosen, and the password key. Everything is put back after each test.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "platform/catalog/JetWriter.h"

namespace startuptest {

// A catalogue row with the columns the system reads.
struct Linha {
  QString nome;
  catalog::TJetCell tipoServidor = qint64(1);
  QString serverName;
  QString dataBase;
  QString userName = QStringLiteral("SYSDBA");
  QString password;
  catalog::TJetCell flagSenhas;  // NULL unless set
  QString servidorAplicacao;
  catalog::TJetCell flagMultiCamada = qint64(0);
  catalog::TJetCell porta = qint64(0);
};

// A row for an embedded Firebird database: InterBase, empty server name, the file's path.
Linha LinhaEmbutida(const QString& nome, const QString& caminhoFdb);

// The Conexoes table with these rows (without FlagSenhasCriptografadas when `comFlagSenhas` is
// false).
catalog::TJetTableDef TabelaConexoes(const std::vector<Linha>& linhas, bool comFlagSenhas = true);

// The boxes shown so far, one text each: "<icon>|<title>|<buttons>|<text>", icon one of none,
// error, warning, information, confirmation.
QStringList Caixas();
// The plain box ("Erro ao ler a Conexão!" and its kind) and the error box, as Caixas() writes them.
QString CaixaSimples(const QString& texto);
QString CaixaErro(const QString& texto);

// The key the tests' catalogues are encoded with; deliberately not the default one.
inline const QString kChaveTeste = QStringLiteral("7x#Q");

class StartupTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString PastaExecutavel() const { return exe_.path(); }
  // The program's folders under the user's and the machine's configuration folders; neither exists
  // until a test creates it.
  QString PastaConfiguracaoUsuario() const { return config_.filePath(QStringLiteral("zorv-regras")); }
  QString PastaConfiguracaoSistema() const { return sistema_.filePath(QStringLiteral("zorv-regras")); }
  QString ArquivoCatalogo() const;
  void EscreverCatalogo(const std::vector<Linha>& linhas, bool comFlagSenhas = true);
  // Writes Zorv2003.mdb with these rows into `pasta`, creating the folder.
  static void EscreverCatalogoEm(const QString& pasta, const std::vector<Linha>& linhas);
  void EscreverTabelas(const std::vector<catalog::TJetTableDef>& tabelas);
  void EscreverBytes(const QByteArray& bytes);

  // Sets the registry up afresh and puts recognisable state into it: default slot 4, a query entry in slots 0 and 5,
  // counters, and slot 0's description named "anterior". RegistroIntocado() tells whether it is
  // all still there.
  void MarcarRegistro();
  bool RegistroIntocado() const;

  // The stored form of `senha` with the tests' key.
  static QString Cifrar(const QString& senha);

 private:
  QTemporaryDir exe_;
  QTemporaryDir config_;
  QTemporaryDir sistema_;
  QString pastaAtual_;
  QByteArray xdgConfigAnterior_;
  bool tinhaXdgConfig_ = false;
};

}  // namespace startuptest
