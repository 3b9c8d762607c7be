#include "connection/DMConexao.h"

#include "connection/UClassCriptografiaSenhas.h"
#include "connection/UConfiguraConexao.h"
#include "connection/USenhaChaveiro.h"
#include "dataaccess/UClassConexoes.h"
#include "platform/catalog/CatalogQuery.h"
#include "platform/crash/Secrets.h"
#include "platform/driver/SqlExpr.h"
#include "platform/sysutils/AppPaths.h"
#include "platform/sysutils/SysUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/Ui.h"

namespace connection {

QString NomeConexaoSelecionada;
TDMConexaoRegra* DMConexaoRegra = nullptr;

namespace {
const char* const kErroLerConexao = "Erro ao ler a Conexão!";
}

QString CaminhoCatalogo() { return sysutils::FindConfigFile(QStringLiteral("Zorv2003.mdb")); }

QString StringConexaoCatalogo() {
  return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + CaminhoCatalogo() +
         QStringLiteral(";Persist Security Info=False");
}

QStringList ComandoLocalizaConexao(const QString& nome) {
  return {QStringLiteral("Select * From Conexoes"), QStringLiteral("Where NomeConexao = ") + sysutils::QuotedStr(nome)};
}

TDMConexaoRegra::TDMConexaoRegra(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DMConexaoRegra"));
  SQLConnection = new driver::TSQLConnection(this);
  SQLConnection->setObjectName(QStringLiteral("SQLConnection"));
  SQLConnection->SetLoginPrompt(false);
  ADOQueryConexao = new catalog::TADOQuery(this);
  ADOQueryConexao->setObjectName(QStringLiteral("ADOQueryConexao"));
  DataModuleCreate();
}

TDMConexaoRegra::~TDMConexaoRegra() {
  if (DMConexaoRegra == this) DMConexaoRegra = nullptr;
}

void TDMConexaoRegra::DataModuleCreate() {
  ADOQueryConexao->SetConnectionString(StringConexaoCatalogo());
  ADOQueryConexao->Close();
  ADOQueryConexao->SetSQL(ComandoLocalizaConexao(NomeConexaoSelecionada).join(QStringLiteral("\r\n")));
  ADOQueryConexao->Open();
  if (ADOQueryConexao->IsEmpty()) {
    ui::ShowMessage(QString::fromUtf8(kErroLerConexao));
    ui::Application().Terminate();
    return;
  }
  QString senha = ADOQueryConexao->FieldByName(QStringLiteral("Password"))->AsString();
  // Neither form of the password may ever reach a crash report.
  crash::RegisterSecret(senha);
  if (catalog::TField* flag = ADOQueryConexao->FindField(QStringLiteral("FlagSenhasCriptografadas"));
      flag && flag->AsInteger() == 1) {
    // The decoder lives for this one call.
    TCriptografiaSenha decodificador(this);
    senha = decodificador.DescriptografarSenha(senha, 0);
    crash::RegisterSecret(senha);
  }
  const QString dataBase = ADOQueryConexao->FieldByName(QStringLiteral("DataBase"))->AsString();
  const QString userName = ADOQueryConexao->FieldByName(QStringLiteral("UserName"))->AsString();
  const QString serverName = ADOQueryConexao->FieldByName(QStringLiteral("ServerName"))->AsString();
  const int tipoServidor = ADOQueryConexao->FieldByName(QStringLiteral("TipoServidor"))->AsInteger();
  // A row without a password may have it in the desktop keyring; without a keyring, or without a
  // secret there, the row's empty password is used as it is.
  if (ADOQueryConexao->FieldByName(QStringLiteral("Password"))->AsString().isEmpty()) {
    TConexaoCatalogo linha;
    linha.NomeConexao = ADOQueryConexao->FieldByName(QStringLiteral("NomeConexao"))->AsString();
    linha.ServerName = serverName;
    linha.DataBase = dataBase;
    linha.UserName = userName;
    const keyring::TBusca busca = BuscarSenhaConexao(linha);
    if (busca.encontrada) senha = busca.segredo;
  }
  if (!TestaConexao(tipoServidor, serverName, dataBase, userName, senha)) {
    ui::ShowMessage(QString::fromUtf8(kErroLerConexao));
    ui::Application().Terminate();
    return;
  }
  dataaccess::FinalizaConexoes();
  dataaccess::InicializaConexoes();
  // Every column is read again; the slot is written only once all of them were read, so that a
  // catalogue read error never leaves a half-filled slot 0.
  auto campo = [this](const char* nome) { return ADOQueryConexao->FieldByName(QString::fromLatin1(nome)); };
  dataaccess::TParametrosConexao p;
  p.NomeConexao = campo("NomeConexao")->AsString();
  p.TipoServidor = campo("TipoServidor")->AsInteger();
  p.ServerName = campo("ServerName")->AsString();
  p.ServidorAplicacao = campo("ServidorAplicacao")->AsString();
  p.DataBase = campo("DataBase")->AsString();
  p.UserName = campo("UserName")->AsString();
  p.Password = campo("Password")->AsString();
  p.FlagMultiCamada = campo("FlagMultiCamada")->AsInteger() == 1;
  p.Porta = campo("Porta")->AsInteger();
  dataaccess::TConexao& slot = dataaccess::VetorConexoes[dataaccess::ConexaoPadrao];
  slot.ConexaoSQL = SQLConnection;
  slot.Parametros = p;
  conectado_ = true;
}

bool TDMConexaoRegra::TestaConexao(int tipoServidor, const QString& serverName, const QString& dataBase,
                                   const QString& userName, const QString& password) {
  return TestarConexao(*SQLConnection, tipoServidor, serverName, dataBase, userName, password);
}

}  // namespace connection
