#include "app/LinhaComando.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace app {

namespace {

const QString kAjuda = QStringLiteral("--help");
const QString kAjudaCurta = QStringLiteral("-h");
const QString kVersao = QStringLiteral("--version");

// False when the text could not be written (a full disk, a closed pipe).
bool Escrever(FILE* saida, const QString& texto) {
  const QByteArray bytes = texto.toUtf8();
  const bool escrito = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), saida) ==
                       static_cast<size_t>(bytes.size());
  return std::fflush(saida) == 0 && escrito;
}

// Help and version go to standard output; a failed write is an error, as in every Linux tool.
int Mostrar(const TLinhaComando& linha, const QString& texto) {
  if (Escrever(stdout, texto)) return 0;
  Escrever(stderr, QStringLiteral("%1: a saída padrão não aceitou o texto.\n").arg(linha.programa));
  return 1;
}

// "texto ou csv", "a, b ou c".
QString Alternativas(const QStringList& escolhas) {
  if (escolhas.size() < 2) return escolhas.join(QString());
  return escolhas.mid(0, escolhas.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" ou ") + escolhas.back();
}

// How an option shows its value in the usage text: "--programa NOME", "--formato texto|csv".
QString ComValor(const QString& nome, const QString& valor, const QStringList& escolhas = {}) {
  const QString v = !valor.isEmpty() ? valor : escolhas.join(QLatin1Char('|'));
  return v.isEmpty() ? nome : nome + QLatin1Char(' ') + v;
}

bool LevaValor(const TOpcaoLinha& o) { return !o.valor.isEmpty() || !o.escolhas.isEmpty(); }

// Where an option is defined: as the option of a mode, or as an option of one or more modes.
struct TDefinicao {
  const TModoLinha* modoDaOpcao = nullptr;        // set: it is this mode's own option
  std::vector<const TModoLinha*> modosQueAceitam;  // otherwise: the modes that take it
  const TOpcaoLinha* opcao = nullptr;
  bool levaValor = false;
};

std::optional<TDefinicao> Definicao(const TLinhaComando& linha, const QString& nome) {
  TDefinicao d;
  for (const TModoLinha& m : linha.modos) {
    if (!m.opcao.isEmpty() && m.opcao == nome) {
      d.modoDaOpcao = &m;
      d.levaValor = !m.valor.isEmpty();
      return d;
    }
    for (const TOpcaoLinha& o : m.opcoes) {
      if (o.nome != nome) continue;
      if (!d.opcao) d.opcao = &o;
      d.levaValor = LevaValor(*d.opcao);
      d.modosQueAceitam.push_back(&m);
    }
  }
  if (!d.opcao) return std::nullopt;
  return d;
}

struct TItem {
  QString nome;
  QString valor;
  TDefinicao definicao;
};

TLeitura Erro(const QString& erro) {
  TLeitura l;
  l.pedido = TLeitura::Pedido::ErroDeUso;
  l.erro = erro;
  return l;
}

}  // namespace

QString TChamada::Valor(const QString& opcao) const {
  const auto it = opcoes.find(opcao);
  return it == opcoes.end() ? QString() : it->second;
}

TLeitura LerArgumentos(const TLinhaComando& linha, const QStringList& argumentos) {
  std::vector<TItem> itens;
  for (int i = 0; i < argumentos.size(); ++i) {
    const QString& a = argumentos[i];
    TLeitura pedido;
    if (a == kAjuda || a == kAjudaCurta) {
      pedido.pedido = TLeitura::Pedido::Ajuda;
      return pedido;
    }
    if (a == kVersao) {
      pedido.pedido = TLeitura::Pedido::Versao;
      return pedido;
    }
    if (!a.startsWith(QLatin1Char('-')) || a.size() < 2) return Erro(QStringLiteral("Argumento inesperado: %1").arg(a));
    const qsizetype igual = a.indexOf(QLatin1Char('='));
    TItem item;
    item.nome = igual < 0 ? a : a.left(igual);
    const std::optional<TDefinicao> definicao = Definicao(linha, item.nome);
    if (!definicao) return Erro(QStringLiteral("Opção desconhecida: %1").arg(item.nome));
    item.definicao = *definicao;
    if (igual >= 0) {
      if (!definicao->levaValor) return Erro(QStringLiteral("A opção %1 não leva valor.").arg(item.nome));
      item.valor = a.mid(igual + 1);
    } else if (definicao->levaValor) {
      // A value that starts like an option is a forgotten value; "--opcao=--x" passes one anyway.
      if (i + 1 >= argumentos.size() || argumentos[i + 1].startsWith(QLatin1String("--")))
        return Erro(QStringLiteral("Falta o valor de %1.").arg(item.nome));
      item.valor = argumentos[++i];
    }
    // Given, even when empty: only an option that was not given reads as a null text.
    if (item.valor.isNull()) item.valor = QLatin1String("");
    for (const TItem& anterior : itens)
      if (anterior.nome == item.nome) return Erro(QStringLiteral("A opção %1 foi dada duas vezes.").arg(item.nome));
    itens.push_back(item);
  }

  // The mode: the one whose option was given, or the mode of a command line without one.
  TLeitura leitura;
  leitura.pedido = TLeitura::Pedido::Modo;
  for (const TItem& item : itens) {
    const TModoLinha* modo = item.definicao.modoDaOpcao;
    if (!modo) continue;
    if (leitura.chamada.modo)
      return Erro(QStringLiteral("As opções %1 e %2 não podem ser usadas juntas.").arg(leitura.chamada.modo->opcao, item.nome));
    leitura.chamada.modo = modo;
    leitura.chamada.valor = item.valor;
  }
  if (!leitura.chamada.modo) {
    const auto semOpcao =
        std::find_if(linha.modos.begin(), linha.modos.end(), [](const TModoLinha& m) { return m.opcao.isEmpty(); });
    if (semOpcao == linha.modos.end()) return Erro(QStringLiteral("Falta dizer o que fazer."));
    leitura.chamada.modo = &*semOpcao;
  }

  for (const TItem& item : itens) {
    if (item.definicao.modoDaOpcao) continue;
    const std::vector<const TModoLinha*>& aceitam = item.definicao.modosQueAceitam;
    if (std::find(aceitam.begin(), aceitam.end(), leitura.chamada.modo) == aceitam.end()) {
      QStringList modos;
      for (const TModoLinha* m : aceitam) modos << (m->opcao.isEmpty() ? QStringLiteral("o editor") : m->opcao);
      return Erro(QStringLiteral("A opção %1 só vale com %2.").arg(item.nome, Alternativas(modos)));
    }
    // The definition of the mode in use, whose choices apply.
    const auto& opcoes = leitura.chamada.modo->opcoes;
    const auto def = std::find_if(opcoes.begin(), opcoes.end(), [&](const TOpcaoLinha& o) { return o.nome == item.nome; });
    if (!def->escolhas.isEmpty() && !def->escolhas.contains(item.valor))
      return Erro(QStringLiteral("Valor desconhecido de %1: %2 (use %3).").arg(item.nome, item.valor, Alternativas(def->escolhas)));
    leitura.chamada.opcoes[item.nome] = item.valor;
  }
  return leitura;
}

QString TextoDeUso(const TLinhaComando& linha) {
  const QString recuo = QStringLiteral("      ");
  int largura = 0;
  for (const TModoLinha& m : linha.modos)
    for (const TOpcaoLinha& o : m.opcoes) largura = std::max<int>(largura, ComValor(o.nome, o.valor, o.escolhas).size());

  QString texto = QStringLiteral("Uso:\n");
  for (const TModoLinha& m : linha.modos) {
    QString sinopse = linha.programa;
    if (!m.opcao.isEmpty()) sinopse += QLatin1Char(' ') + ComValor(m.opcao, m.valor);
    for (const TOpcaoLinha& o : m.opcoes) sinopse += QStringLiteral(" [%1]").arg(ComValor(o.nome, o.valor, o.escolhas));
    texto += QStringLiteral("  ") + sinopse + QLatin1Char('\n');
    texto += recuo + m.ajuda + QLatin1Char('\n');
    for (const TOpcaoLinha& o : m.opcoes)
      texto += recuo + ComValor(o.nome, o.valor, o.escolhas).leftJustified(largura + 2) + o.ajuda + QLatin1Char('\n');
  }
  texto += QStringLiteral("  %1 %2 | %3\n").arg(linha.programa, kAjuda, kVersao);
  texto += recuo + QStringLiteral("Mostra esta ajuda ou a versão do programa.\n");
  return texto;
}

int ErroDeUso(const TLinhaComando& linha, const QString& erro) {
  Escrever(stderr, QStringLiteral("%1: %2\n\n").arg(linha.programa, erro) + TextoDeUso(linha));
  return kSaidaErroDeUso;
}

int ExecutarLinhaComando(const TLinhaComando& linha, int argc, char** argv) {
  QStringList argumentos;
  for (int i = 1; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
  TLeitura leitura = LerArgumentos(linha, argumentos);
  switch (leitura.pedido) {
    case TLeitura::Pedido::Ajuda:
      return Mostrar(linha, TextoDeUso(linha));
    case TLeitura::Pedido::Versao:
      return Mostrar(linha, QStringLiteral("%1 %2\n").arg(linha.programa, linha.versao));
    case TLeitura::Pedido::ErroDeUso:
      return ErroDeUso(linha, leitura.erro);
    case TLeitura::Pedido::Modo:
      break;
  }
  leitura.chamada.argc = argc;
  leitura.chamada.argv = argv;
  return leitura.chamada.modo->executar(leitura.chamada);
}

}  // namespace app
