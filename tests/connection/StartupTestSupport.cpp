#include "StartupTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "CatalogoConexoes.h"
#include "connection/DMConexao.h"
#include "connection/UClassCriptografiaSenhas.h"
#include "dataaccess/UClassConexoes.h"
#include "platform/sysutils/AppPaths.h"
#include "platform/ui/Application.h"
#include "support/ScriptedUi.h"

namespace startuptest {

namespace {

QString NomeIcone(ui::TMsgDlgType icon) {
  switch (icon) {
    case ui::TMsgDlgType::mtNone:
      return QStringLiteral("none");
    case ui::TMsgDlgType::mtError:
      return QStringLiteral("error");
    case ui::TMsgDlgType::mtWarning:
      return QStringLiteral("warning");
    case ui::TMsgDlgType::mtInformation:
      return QStringLiteral("information");
    case ui::TMsgDlgType::mtConfirmation:
      return QStringLiteral("confirmation");
  }
  return QStringLiteral("?");
}

QString Caixa(ui::TMsgDlgType icon, const QString& title, int buttons, const QString& text) {
  return QStringLiteral("%1|%2|%3|%4").arg(NomeIcone(icon), title).arg(buttons).arg(text);
}

}  // namespace

Linha LinhaEmbutida(const QString& nome, const QString& caminhoFdb) {
  Linha l;
  l.nome = nome;
  l.dataBase = caminhoFdb;
  return l;
}

catalog::TJetTableDef TabelaConexoes(const std::vector<Linha>& linhas, bool comFlagSenhas) {
  std::vector<std::vector<catalog::TJetCell>> celulas;
  for (const Linha& l : linhas) {
    std::vector<catalog::TJetCell> c{l.nome, l.tipoServidor, l.serverName, l.dataBase, l.userName, l.password};
    if (comFlagSenhas) c.push_back(l.flagSenhas);
    c.insert(c.end(), {l.servidorAplicacao, l.flagMultiCamada, l.porta});
    celulas.push_back(std::move(c));
  }
  return catalogo::TabelaConexoes(celulas, comFlagSenhas);
}

QStringList Caixas() {
  QStringList out;
  for (const auto& b : testsupport::ScriptedUi().boxes) out << Caixa(b.icon, b.title, b.buttons, b.text);
  return out;
}

QString CaixaSimples(const QString& texto) {
  return Caixa(ui::TMsgDlgType::mtNone, ui::Application().Title(), ui::mbOK, texto);
}

QString CaixaErro(const QString& texto) {
  return Caixa(ui::TMsgDlgType::mtError, QStringLiteral("Erro"), ui::mbOK, texto);
}

void StartupTest::SetUp() {
  ASSERT_TRUE(exe_.isValid() && config_.isValid() && sistema_.isValid());
  pastaAtual_ = QDir::currentPath();
  sysutils::SetExecutableDirOverride(exe_.path());
  // Catalogues of the person running the tests stay out of the way.
  tinhaXdgConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  xdgConfigAnterior_ = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
  sysutils::SetSystemConfigDirOverride(PastaConfiguracaoSistema());
  // Unit start-up.
  dataaccess::IniciaRegistroConexoes();
  connection::NomeConexaoSelecionada.clear();
  DefinirChaveCriptografia(kChaveTeste);
}

void StartupTest::TearDown() {
  delete connection::DMConexaoRegra;
  dataaccess::EncerraRegistroConexoes();
  connection::NomeConexaoSelecionada.clear();
  DefinirChaveCriptografia(QStringLiteral("58463951"));
  QDir::setCurrent(pastaAtual_);
  sysutils::SetExecutableDirOverride(QString());
  sysutils::SetSystemConfigDirOverride(QString());
  if (tinhaXdgConfig_)
    qputenv("XDG_CONFIG_HOME", xdgConfigAnterior_);
  else
    qunsetenv("XDG_CONFIG_HOME");
  // Queued end requests and deferred deletions of this test must not reach the next one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  ui::Application().ResetTerminated();
}

QString StartupTest::ArquivoCatalogo() const { return exe_.filePath(QStringLiteral("Zorv2003.mdb")); }

void StartupTest::EscreverCatalogo(const std::vector<Linha>& linhas, bool comFlagSenhas) {
  EscreverTabelas({TabelaConexoes(linhas, comFlagSenhas)});
}

void StartupTest::EscreverCatalogoEm(const QString& pasta, const std::vector<Linha>& linhas) {
  ASSERT_TRUE(QDir().mkpath(pasta)) << pasta.toStdString();
  QFile f(pasta + QStringLiteral("/Zorv2003.mdb"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << f.errorString().toStdString();
  const QByteArray bytes = catalog::BuildJetDatabase({TabelaConexoes(linhas)});
  ASSERT_EQ(f.write(bytes), bytes.size());
}

void StartupTest::EscreverTabelas(const std::vector<catalog::TJetTableDef>& tabelas) {
  EscreverBytes(catalog::BuildJetDatabase(tabelas));
}

void StartupTest::EscreverBytes(const QByteArray& bytes) {
  QFile f(ArquivoCatalogo());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << f.errorString().toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

void StartupTest::MarcarRegistro() {
  dataaccess::IniciaRegistroConexoes();
  dataaccess::DefineConexaoPadrao(4);
  for (int slot : {0, 5}) {
    auto info = std::make_unique<dataaccess::TQueryInfo>();
    info->NumeroQuery = 7;
    info->EmUso = true;
    dataaccess::VetorConexoes[slot].Queries->push_back(std::move(info));
    dataaccess::VetorConexoes[slot].ContadorQueries = 7;
  }
  dataaccess::VetorConexoes[0].Parametros.NomeConexao = QStringLiteral("anterior");
}

bool StartupTest::RegistroIntocado() const {
  const dataaccess::TConexao& s0 = dataaccess::VetorConexoes[0];
  return dataaccess::ConexaoPadrao == 4 && s0.ConexaoSQL == nullptr && s0.Queries && s0.Queries->size() == 1 &&
         s0.ContadorQueries == 7 && s0.Parametros.NomeConexao == QStringLiteral("anterior") &&
         dataaccess::LocalizaQueryInfo(7, 5) != nullptr;
}

QString StartupTest::Cifrar(const QString& senha) { return TCriptografiaSenha(nullptr).CriptografarSenha(senha, 0); }

}  // namespace startuptest
