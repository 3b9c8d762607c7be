// zorv-catalogo: keeps a connection catalogue on machines without Access.
//   zorv-catalogo criar [--substituir] [ARQUIVO.mdb] CONEXOES.csv
//   zorv-catalogo listar ARQUIVO.mdb
//   zorv-catalogo codificar-senha [--chave-de ARQUIVO.ini]
//   zorv-catalogo senha "Nome da conexão"
//   zorv-catalogo --help | --version
// Help and version go to standard output and exit with 0. Usage errors exit with 2, other failures
// with 1; messages go to standard error.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "CatalogoConexoes.h"
#include "connection/USenhaChaveiro.h"
#include "platform/catalog/AtomicFile.h"
#include "platform/keyring/Keyring.h"
#include "connection/UClassCriptografiaSenhas.h"
#include "platform/sysutils/AppPaths.h"
#include "platform/sysutils/Exception.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

const char kUsage[] =
    "Uso:\n"
    "  zorv-catalogo criar [--substituir] [ARQUIVO.mdb] CONEXOES.csv\n"
    "      Grava um catálogo novo com a tabela Conexoes a partir do CSV (UTF-8, separado por vírgulas,\n"
    "      a primeira linha com os nomes das colunas; campo vazio = nulo). Sem ARQUIVO.mdb, grava\n"
    "      Zorv2003.mdb na pasta de configuração do usuário (~/.config/zorv-regras) e diz onde.\n"
    "      Não substitui um arquivo existente sem --substituir.\n"
    "  zorv-catalogo listar ARQUIVO.mdb\n"
    "      Mostra os nomes das conexões, um por linha, na ordem da escolha de conexão.\n"
    "  zorv-catalogo codificar-senha [--chave-de ARQUIVO.ini]\n"
    "      Lê uma senha da entrada padrão e mostra a sua forma gravada, com a chave ChaveCriptografia\n"
    "      do arquivo indicado ou do zorv-regras.ini que o programa usa: o primeiro que existir ao lado\n"
    "      do programa (se ele não estiver numa pasta de programas do sistema, como /usr/bin), em\n"
    "      ~/.config/zorv-regras ou em /etc/zorv-regras.\n"
    "  zorv-catalogo senha \"Nome da conexão\"\n"
    "      Lê a senha da conexão da entrada padrão (sem eco no terminal) e a guarda no chaveiro do\n"
    "      sistema (Secret Service: GNOME Keyring, KeePassXC, carteira do KDE). Se o catálogo em uso\n"
    "      guarda uma senha nessa conexão, ela é apagada dele, para que valha a do chaveiro.\n"
    "  zorv-catalogo --help | --version\n"
    "      Mostra esta ajuda ou a versão do programa.\n";

int Usage(const QString& problem) {
  std::fprintf(stderr, "zorv-catalogo: %s\n\n%s", problem.toUtf8().constData(), kUsage);
  return kUsageError;
}

void Print(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
}

// The password from standard input without its closing line break. On a terminal it is read
// without echo.
QString ReadPassword() {
  std::string bytes;
  if (::isatty(STDIN_FILENO)) {
    std::fputs("Senha: ", stderr);
    termios saved{};
    const bool hide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hide) {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::getline(std::cin, bytes);
    if (hide) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
  } else {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  }
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString password = decoder(QByteArray::fromStdString(bytes));
  if (decoder.hasError()) throw sysutils::EConvertError(QStringLiteral("A senha lida não está em UTF-8."));
  return password;
}

void LoadKeyFrom(const QString& ini) {
  if (!QFileInfo(ini).isFile())
    throw sysutils::EInOutError(QStringLiteral("O arquivo de configuração \"%1\" não existe.").arg(ini));
  QSettings settings(ini, QSettings::IniFormat);
  if (settings.status() != QSettings::NoError)
    throw sysutils::EInOutError(QStringLiteral("O arquivo de configuração \"%1\" não pode ser lido.").arg(ini));
  DefinirChaveCriptografia(settings.value(QStringLiteral("ChaveCriptografia"), QStringLiteral("58463951")).toString());
}

// The password of the connection `nome` of the catalogue in use into the keyring; the catalogue
// then keeps an empty password, so that start-up takes the keyring's.
int GuardarSenha(const QString& nome) {
  const QString arquivo = sysutils::FindConfigFile(connection::kArquivoCatalogo);
  if (!QFileInfo::exists(arquivo))
    throw sysutils::EInOutError(QStringLiteral("Nenhum catálogo Zorv2003.mdb foi encontrado (ao lado do programa, em "
                                               "~/.config/zorv-regras ou em /etc/zorv-regras)."));
  const std::optional<connection::TConexaoCatalogo> linha = connection::LerConexao(arquivo, nome);
  if (!linha)
    throw sysutils::EInOutError(QStringLiteral("A conexão \"%1\" não existe no catálogo \"%2\".").arg(nome, arquivo));
  QString motivo;
  if (!keyring::ServicoDisponivel(&motivo))
    throw sysutils::EInOutError(QStringLiteral("Não há chaveiro do sistema: %1.").arg(motivo));
  const QString senha = ReadPassword();
  if (senha.isEmpty()) throw sysutils::EConvertError(QStringLiteral("A senha lida está vazia; nada foi guardado."));
  connection::GuardarSenhaConexao(*linha, senha);
  if (linha->Password.isEmpty()) {
    Print(QStringLiteral("Senha guardada no chaveiro do sistema.\n"));
    return 0;
  }
  if (!connection::PodeGravarCatalogo(arquivo, &motivo))
    throw sysutils::EInOutError(QStringLiteral("A senha foi guardada no chaveiro do sistema, mas o catálogo \"%1\" não "
                                               "pode ser alterado (%2): a senha que ele guarda continua a ser usada.")
                                    .arg(arquivo, motivo));
  connection::TConexaoCatalogo semSenha = *linha;
  semSenha.Password.clear();
  semSenha.SenhaCodificada = false;
  if (connection::GravarMudanca(arquivo, arquivo, {linha, semSenha}) != connection::TResultadoGravacao::Gravada)
    throw sysutils::EInOutError(QStringLiteral("A senha foi guardada no chaveiro do sistema, mas a conexão \"%1\" mudou "
                                               "no catálogo enquanto isso; rode o comando de novo.")
                                    .arg(nome));
  Print(QStringLiteral("Senha guardada no chaveiro do sistema e apagada do catálogo %1.\n").arg(arquivo));
  return 0;
}

int Run(const QStringList& args) {
  // Understood anywhere on the line, as by every Linux tool.
  if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
    Print(QString::fromUtf8(kUsage));
    return 0;
  }
  if (args.contains(QStringLiteral("--version"))) {
    Print(QStringLiteral("zorv-catalogo " ZORV_VERSION "\n"));
    return 0;
  }
  if (args.isEmpty()) return Usage("falta o comando.");
  const QString command = args.front();
  QStringList rest = args.mid(1);
  if (command == QLatin1String("criar")) {
    const bool replace = rest.removeAll(QStringLiteral("--substituir")) > 0;
    for (const QString& a : rest)
      if (a.startsWith(QLatin1String("--"))) return Usage("criar aceita só a opção --substituir.");
    // A single .mdb is a catalogue whose CSV was forgotten, not a CSV.
    if (rest.size() == 1 && rest[0].endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive))
      return Usage("falta CONEXOES.csv depois de ARQUIVO.mdb.");
    if (rest.size() != 1 && rest.size() != 2) return Usage("criar pede [ARQUIVO.mdb] CONEXOES.csv.");
    const bool inUserFolder = rest.size() == 1;
    // The catalogue may hold passwords: one this tool puts in the user's folder is for the user alone.
    const QString mdb =
        inUserFolder ? connection::CriarPastaConfiguracaoUsuario() + QStringLiteral("/Zorv2003.mdb") : rest[0];
    const QString csv = rest.back();
    if (!replace && QFileInfo::exists(mdb))
      throw sysutils::EInOutError(
          QStringLiteral("O arquivo \"%1\" já existe; use --substituir para substituí-lo.").arg(mdb));
    catalogo::CriarCatalogo(mdb, csv, replace, inUserFolder ? 0600 : catalog::kUmaskMode);
    if (inUserFolder) Print(QStringLiteral("Catálogo gravado em %1\n").arg(mdb));
    return 0;
  }
  if (command == QLatin1String("listar")) {
    if (rest.size() != 1 || rest[0].startsWith(QLatin1String("--"))) return Usage("listar pede ARQUIVO.mdb.");
    for (const QString& name : catalogo::ListarNomes(rest[0])) Print(name + QLatin1Char('\n'));
    return 0;
  }
  if (command == QLatin1String("codificar-senha")) {
    if (rest.size() == 2 && rest[0] == QLatin1String("--chave-de"))
      LoadKeyFrom(rest[1]);
    else if (rest.isEmpty())
      CarregarChaveCriptografia();
    else
      return Usage("codificar-senha aceita só --chave-de ARQUIVO.ini.");
    const QString password = ReadPassword();
    Print(TCriptografiaSenha(nullptr).CriptografarSenha(password, 0) + QLatin1Char('\n'));
    return 0;
  }
  if (command == QLatin1String("senha")) {
    if (rest.size() != 1 || rest[0].startsWith(QLatin1String("--"))) return Usage("senha pede o nome da conexão.");
    return GuardarSenha(rest[0]);
  }
  if (command.startsWith(QLatin1Char('-'))) return Usage(QStringLiteral("opção desconhecida: %1").arg(command));
  return Usage(QStringLiteral("comando desconhecido: %1").arg(command));
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  try {
    const int rc = Run(args);
    if (std::fflush(stdout) != 0) {
      std::perror("zorv-catalogo");
      return kFailure;
    }
    return rc;
  } catch (const sysutils::Exception& e) {
    std::fprintf(stderr, "zorv-catalogo: %s\n", e.what());
    return kFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorv-catalogo: %s\n", e.what());
    return kFailure;
  }
}
