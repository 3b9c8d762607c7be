#include "connection/UCatalogoConexoes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/catalog/AtomicFile.h"
#include "platform/catalog/CatalogQuery.h"
#include "platform/catalog/JetRewrite.h"
#include "platform/sysutils/AppPaths.h"
#include "platform/sysutils/Exception.h"

namespace connection {

using catalog::TJetCell;
using catalog::TJetColumnType;

namespace {

// How long a writer waits for another one to finish with the catalogue.
constexpr int kEsperaTravaMs = 10000;
constexpr int kSomenteUsuario = 0600;

QString Texto(const TJetCell& cell) {
  if (std::holds_alternative<QString>(cell)) return std::get<QString>(cell);
  if (std::holds_alternative<qint64>(cell)) return QString::number(std::get<qint64>(cell));
  return QString();
}

qint64 Inteiro(const TJetCell& cell) {
  if (std::holds_alternative<qint64>(cell)) return std::get<qint64>(cell);
  if (std::holds_alternative<QString>(cell)) return std::get<QString>(cell).trimmed().toLongLong();
  return 0;
}

QString ErroDoSistema() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Table Conexoes of a catalogue and where its columns are.
class TTabelaConexoes {
 public:
  TTabelaConexoes(catalog::TJetTableDef& tabela, const QString& arquivo) : t_(tabela) {
    for (const char* nome : {"NomeConexao", "TipoServidor", "ServerName", "DataBase", "UserName", "Password"}) {
      const int i = Coluna(QString::fromLatin1(nome));
      if (i < 0)
        throw sysutils::EDatabaseError(QStringLiteral("A coluna \"%1\" não existe na tabela \"%2\" do arquivo \"%3\".")
                                           .arg(QString::fromLatin1(nome), t_.name, arquivo));
      obrigatorias_.push_back(i);
    }
  }

  int Coluna(const QString& nome) const {
    for (size_t i = 0; i < t_.columns.size(); ++i)
      if (t_.columns[i].name.compare(nome, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
  }

  TConexaoCatalogo Linha(size_t r) const {
    const std::vector<TJetCell>& row = t_.rows[r];
    TConexaoCatalogo c;
    c.NomeConexao = Texto(row[obrigatorias_[0]]);
    c.TipoServidor = static_cast<int>(Inteiro(row[obrigatorias_[1]]));
    c.ServerName = Texto(row[obrigatorias_[2]]);
    c.DataBase = Texto(row[obrigatorias_[3]]);
    c.UserName = Texto(row[obrigatorias_[4]]);
    c.Password = Texto(row[obrigatorias_[5]]);
    const int flag = Coluna(QStringLiteral("FlagSenhasCriptografadas"));
    c.SenhaCodificada = flag >= 0 && Inteiro(row[flag]) == 1;
    return c;
  }

  // The first row named `nome` that (when given) still holds `igual`.
  std::optional<size_t> Procurar(const QString& nome, const std::optional<TConexaoCatalogo>& igual = {}) const {
    for (size_t r = 0; r < t_.rows.size(); ++r) {
      if (!catalog::JetTextEquals(Texto(t_.rows[r][obrigatorias_[0]]), nome)) continue;
      if (!igual || Linha(r) == *igual) return r;
    }
    return std::nullopt;
  }

  void Escrever(std::vector<TJetCell>& row, const TConexaoCatalogo& c) {
    row[obrigatorias_[0]] = c.NomeConexao;
    row[obrigatorias_[1]] = qint64(c.TipoServidor);
    row[obrigatorias_[2]] = c.ServerName;
    row[obrigatorias_[3]] = c.DataBase;
    row[obrigatorias_[4]] = c.UserName;
    row[obrigatorias_[5]] = c.Password;
    int flag = Coluna(QStringLiteral("FlagSenhasCriptografadas"));
    if (flag < 0 && c.SenhaCodificada) {
      // The rows written before keep their passwords as they are: a NULL flag reads as plain.
      t_.columns.push_back({QStringLiteral("FlagSenhasCriptografadas"), TJetColumnType::Integer, 0});
      for (auto& other : t_.rows) other.push_back(std::monostate{});
      flag = static_cast<int>(t_.columns.size()) - 1;
    }
    if (flag >= 0) row[flag] = qint64(c.SenhaCodificada ? 1 : 0);
  }

  // A new row: the values of `c`; the application server's columns empty, as a direct connection
  // has them; every other column NULL.
  void Acrescentar(const TConexaoCatalogo& c) {
    std::vector<TJetCell> row(t_.columns.size());
    const std::pair<const char*, TJetCell> padroes[] = {
        {"ServidorAplicacao", QString()}, {"FlagMultiCamada", qint64(0)}, {"Porta", qint64(0)}};
    for (const auto& [nome, valor] : padroes)
      if (const int i = Coluna(QString::fromLatin1(nome)); i >= 0) row[i] = valor;
    t_.rows.push_back(std::move(row));
    Escrever(t_.rows.back(), c);
  }

  void Remover(size_t r) { t_.rows.erase(t_.rows.begin() + static_cast<std::ptrdiff_t>(r)); }
  std::vector<TJetCell>& Row(size_t r) { return t_.rows[r]; }

 private:
  catalog::TJetTableDef& t_;
  std::vector<int> obrigatorias_;
};

catalog::TJetTableDef TabelaNova() {
  catalog::TJetTableDef t;
  t.name = kTabelaConexoes;
  for (const catalog::TCsvColumn& c : ColunasConexoes()) t.columns.push_back(c.column);
  return t;
}

catalog::TJetTableDef& TabelaDe(std::vector<catalog::TJetTableDef>& tabelas, const QString& arquivo) {
  for (catalog::TJetTableDef& t : tabelas)
    if (t.name.compare(kTabelaConexoes, Qt::CaseInsensitive) == 0) return t;
  throw sysutils::EDatabaseError(
      QStringLiteral("A tabela \"%1\" não existe no arquivo \"%2\".").arg(kTabelaConexoes, arquivo));
}

void CriarPasta(const QString& pasta) {
  if (QFileInfo(pasta).isDir()) return;
  CriarPasta(QFileInfo(pasta).absolutePath());
  if (::mkdir(QFile::encodeName(pasta).constData(), 0700) != 0 && errno != EEXIST)
    throw sysutils::EInOutError(QStringLiteral("A pasta \"%1\" não pode ser criada: %2.").arg(pasta, ErroDoSistema()));
}

}  // namespace

std::vector<catalog::TCsvColumn> ColunasConexoes() {
  auto text = [](const char* name) {
    return catalog::TCsvColumn{{QString::fromLatin1(name), TJetColumnType::Text, 255}, true};
  };
  auto integer = [](const char* name, TJetColumnType type = TJetColumnType::Integer, bool required = true) {
    return catalog::TCsvColumn{{QString::fromLatin1(name), type, 0}, required};
  };
  return {text("NomeConexao"),
          integer("TipoServidor"),
          text("ServerName"),
          text("DataBase"),
          text("UserName"),
          text("Password"),
          integer("FlagSenhasCriptografadas", TJetColumnType::Integer, false),
          text("ServidorAplicacao"),
          integer("FlagMultiCamada"),
          integer("Porta", TJetColumnType::LongInteger)};
}

QStringList ListarNomesConexoes(catalog::TADOQuery& query) {
  QStringList lista;
  query.Close();
  query.SetSQL(QStringLiteral("Select * From Conexoes order By NomeConexao"));
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) lista << query.FieldByName(QStringLiteral("NomeConexao"))->AsString();
  query.Close();
  return lista;
}

QString CaminhoCatalogoNovo() { return sysutils::UserConfigDir() + QLatin1Char('/') + kArquivoCatalogo; }

QString CriarPastaConfiguracaoUsuario() {
  const QString pasta = sysutils::UserConfigDir();
  CriarPasta(pasta);
  return pasta;
}

std::optional<TConexaoCatalogo> LerConexao(const QString& arquivo, const QString& nome) {
  std::vector<catalog::TJetTableDef> tabelas = catalog::ReadJetTables(arquivo);
  TTabelaConexoes conexoes(TabelaDe(tabelas, arquivo), arquivo);
  const std::optional<size_t> r = conexoes.Procurar(nome);
  if (!r) return std::nullopt;
  return conexoes.Linha(*r);
}

QString JuntarServidorPorta(int tipoServidor, const QString& servidor, const QString& porta) {
  const QString p = porta.trimmed();
  if (p.isEmpty()) return servidor.trimmed();
  return servidor.trimmed() + (tipoServidor == 0 ? QLatin1Char(',') : QLatin1Char('/')) + p;
}

void SepararServidorPorta(int tipoServidor, const QString& serverName, QString* servidor, QString* porta) {
  const int at = serverName.lastIndexOf(tipoServidor == 0 ? QLatin1Char(',') : QLatin1Char('/'));
  bool numero = false;
  if (at >= 0) serverName.mid(at + 1).trimmed().toInt(&numero);
  *servidor = numero ? serverName.left(at).trimmed() : serverName;
  *porta = numero ? serverName.mid(at + 1).trimmed() : QString();
}

TResultadoGravacao GravarMudanca(const QString& origem, const QString& destino, const TMudancaConexao& mudanca) {
  CriarPasta(QFileInfo(destino).absolutePath());
  catalog::TWriteLock trava(destino, kEsperaTravaMs);
  const bool existe = QFileInfo::exists(origem);
  std::vector<catalog::TJetTableDef> tabelas;
  if (existe)
    tabelas = catalog::ReadJetTables(origem);
  else
    tabelas.push_back(TabelaNova());
  TTabelaConexoes conexoes(TabelaDe(tabelas, origem), origem);

  std::optional<size_t> linha;
  if (mudanca.antes) {
    linha = conexoes.Procurar(mudanca.antes->NomeConexao, mudanca.antes);
    if (!linha) return TResultadoGravacao::AlteradaPorOutro;
  }
  if (mudanca.depois) {
    // A changed row that keeps its name keeps it even when the catalogue has it twice already.
    const bool mesmoNome =
        mudanca.antes && catalog::JetTextEquals(mudanca.antes->NomeConexao, mudanca.depois->NomeConexao);
    if (!mesmoNome && conexoes.Procurar(mudanca.depois->NomeConexao)) return TResultadoGravacao::NomeDuplicado;
    if (linha)
      conexoes.Escrever(conexoes.Row(*linha), *mudanca.depois);
    else
      conexoes.Acrescentar(*mudanca.depois);
  } else if (linha) {
    conexoes.Remover(*linha);
  }

  const bool substituir = QFileInfo::exists(destino);
  const int modo = substituir ? catalog::FileMode(destino) : kSomenteUsuario;
  catalog::WriteFileAtomically(destino, catalog::BuildJetDatabase(tabelas),
                               substituir ? catalog::TExistingFile::Replace : catalog::TExistingFile::Keep, modo);
  return TResultadoGravacao::Gravada;
}

bool PodeGravarCatalogo(const QString& arquivo, QString* motivo) {
  const QFileInfo info(arquivo);
  const QByteArray pasta = QFile::encodeName(info.absolutePath());
  // The effective user's rights, as the write itself will have them.
  if (::faccessat(AT_FDCWD, pasta.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
    if (motivo)
      *motivo = QStringLiteral("a pasta \"%1\" não aceita arquivos novos deste usuário: %2")
                    .arg(info.absolutePath(), ErroDoSistema());
    return false;
  }
  if (info.exists() && ::faccessat(AT_FDCWD, QFile::encodeName(info.absoluteFilePath()).constData(), W_OK, AT_EACCESS) != 0) {
    if (motivo) *motivo = QStringLiteral("o arquivo não pode ser alterado por este usuário: %1").arg(ErroDoSistema());
    return false;
  }
  return true;
}

}  // namespace connection
