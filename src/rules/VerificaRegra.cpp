/*
 * Checks one rule in stages and gathers the findings in a list. VerificarRegra makes a
 * Verificacao, whose Executar scans the command once and keeps the result in analise_ for the
 * later steps. Names are compared with the parameter list first, without the server. A command
 * with several statements, transaction control or a structure change ends the check there;
 * otherwise the descriptor has the server describe it, and the columns and parameter types that
 * come back are set against the rule. Only a lost connection leaves as an exception from the
 * describe step; a refused command becomes a finding.
 */
#include "rules/VerificaRegra.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "dataaccess/UTrataErroBanco.h"
#include "platform/sysutils/Exception.h"
#include "rules/ScannerComando.h"
#include "rules/URegraFormulario.h"

namespace rules {

using driver::TFieldType;

IDescritorComando::~IDescritorComando() = default;

QString TextoSeveridade(TSeveridade severidade) {
  return severidade == TSeveridade::Erro ? QStringLiteral("erro") : QStringLiteral("aviso");
}

bool TemErro(const std::vector<TAchado>& achados) {
  for (const TAchado& a : achados)
    if (a.severidade == TSeveridade::Erro) return true;
  return false;
}

namespace {

const QString kSemRetorno = QStringLiteral("\"Executar Comando sem retorno\"");

// Turns a position in the command into the words used inside the messages; the finding itself
// carries the raw position.
QString Onde(const QString& comando, int posicao) {
  const TLinhaColuna lc = LinhaColuna(comando, posicao);
  return QStringLiteral("linha %1, coluna %2").arg(lc.linha).arg(lc.coluna);
}

// Families of values, as far as binding a parameter is concerned.
enum class Familia { Desconhecida, Texto, Inteiro, Decimal, DataHora, Logico, Binario };

// The switch has no default, so a type added to the enumeration can be noticed as unhandled.
// ftUnknown falls to Desconhecida, about which Encaixe has nothing to say.
Familia FamiliaDe(TFieldType tipo) {
  switch (tipo) {
    case TFieldType::ftString:
    case TFieldType::ftMemo: return Familia::Texto;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: return Familia::Inteiro;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: return Familia::Decimal;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return Familia::DataHora;
    case TFieldType::ftBoolean: return Familia::Logico;
    case TFieldType::ftBlob: return Familia::Binario;
    case TFieldType::ftUnknown: break;
  }
  return Familia::Desconhecida;
}

QString NomeFamilia(Familia f) {
  switch (f) {
    case Familia::Texto: return QStringLiteral("texto");
    case Familia::Inteiro: return QStringLiteral("número inteiro");
    case Familia::Decimal: return QStringLiteral("número com decimais");
    case Familia::DataHora: return QStringLiteral("data/hora");
    case Familia::Logico: return QStringLiteral("valor lógico");
    case Familia::Binario: return QStringLiteral("dado binário");
    case Familia::Desconhecida: break;
  }
  return QStringLiteral("desconhecido");
}

// How a value of the declared type (digit 1 to 4) meets a place of the server's family: nothing to
// say, a warning (the server converts, and a value that does not convert fails at run time, or
// loses its fraction), or an error (no conversion gives what the rule means). A date bound where
// the server compares text becomes text in the server's own date format, never the text the forms
// keep, so it is an error.
std::optional<TSeveridade> Encaixe(int digito, Familia servidor) {
  using F = Familia;
  const std::optional<TSeveridade> ok;
  const std::optional<TSeveridade> aviso = TSeveridade::Aviso;
  const std::optional<TSeveridade> erro = TSeveridade::Erro;
  // Without the server's type there is nothing to compare, so no finding is made.
  if (servidor == F::Desconhecida) return ok;
  switch (digito) {
    case 1:  // String
      return servidor == F::Texto || servidor == F::Binario ? ok : aviso;
    case 2:  // Integer
      // A whole number fits a decimal place without loss, while the reverse, a Float in an integer
      // place, is a warning below because 2.5 would lose its .5.
      if (servidor == F::Inteiro || servidor == F::Decimal) return ok;
      return servidor == F::Texto || servidor == F::Logico ? aviso : erro;
    case 3:  // Float
      if (servidor == F::Decimal) return ok;
      return servidor == F::Inteiro || servidor == F::Texto ? aviso : erro;
    case 4:  // DateTime
      return servidor == F::DataHora ? ok : erro;
    // Digit 0, a parameter without a type, lands here. VerificarNomes has already warned of it, so
    // a second finding would only repeat that.
    default: return ok;
  }
}

// The server's message on one line; its lines joined by "; ".
QString EmUmaLinha(const QString& mensagem) {
  static const QRegularExpression kQuebras(QStringLiteral("[\r\n]+"));
  QStringList partes;
  // Runs of breaks count as one and blank lines are dropped, so "a\r\n\r\n b" gives "a; b" with no
  // empty piece between.
  for (const QString& linha : mensagem.split(kQuebras, Qt::SkipEmptyParts)) {
    const QString t = linha.trimmed();
    if (!t.isEmpty()) partes << t;
  }
  return partes.join(QStringLiteral("; "));
}

// The position a server's message gives ("line 3, column 14"), in the command.
int PosicaoDaMensagem(const QString& comando, const QString& mensagem) {
  static const QRegularExpression kLinhaColuna(QStringLiteral("line\\s+(\\d+),\\s*(?:col|column|char)\\s+(\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = kLinhaColuna.match(mensagem);
  // Many messages carry no position; -1 is the value a finding uses for "not known".
  if (!m.hasMatch()) return -1;
  return PosicaoDe(comando, m.captured(1).toInt(), m.captured(2).toInt());
}

// Gives a pointer into the rule's own list, valid as long as that list is unchanged, or null when
// the name is not listed. Of two entries that differ only in case, the first counts.
const TParametroRegra* Listado(const TRegraVerificada& regra, const QString& nome) {
  for (const TParametroRegra& p : regra.parametros)
    if (p.nome.compare(nome, Qt::CaseInsensitive) == 0) return &p;
  return nullptr;
}

// Expects the bare name, without the ":@" in front.
bool CampoFixo(const QString& nome) {
  for (const QString& campo : CamposFixos())
    if (campo.compare(nome, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Takes the digit from the place in the list: "4 - DateTime" is at index 3 and gives 4. The order
// of TiposParametro therefore has to follow the digits. An empty or unknown text is not found and
// gives 0.
int DigitoDoTipo(const QString& tipo) {
  const int i = TiposParametro().indexOf(tipo);
  return i >= 0 ? i + 1 : 0;
}

// The state of one check. It is good for a single Executar, since findings are only ever added,
// and it keeps references to the rule and the descriptor, which must outlive it.
class Verificacao {
 public:
  Verificacao(const TRegraVerificada& regra, IDescritorComando& descritor) : regra_(regra), descritor_(descritor) {}

  std::vector<TAchado> Executar() {
    // all_of is true for an empty range, so an empty command and one of blanks only both end here,
    // before the scan.
    if (std::all_of(regra_.comandoSQL.cbegin(), regra_.comandoSQL.cend(), [](QChar c) { return c.isSpace(); })) {
      Achar(TTipoAchado::ComandoVazio, TSeveridade::Erro, QStringLiteral("O comando SQL está vazio."));
      return achados_;
    }
    // The scan has to come before everything below: references, positions and the text sent to the
    // server are all read from its result. It uses the server's own SQL language.
    analise_ = AnalisarComando(regra_.comandoSQL, descritor_.Linguagem());
    // Runs ahead of the early returns, so wrong names are reported even for a command that is
    // never prepared.
    VerificarNomes();
    if (analise_.posicaoSqlDinamico >= 0)
      Achar(TTipoAchado::SqlDinamico, TSeveridade::Aviso,
            QStringLiteral("O comando executa SQL dinâmico, que não pode ser verificado."), QString(),
            analise_.posicaoSqlDinamico);
    // Recorded but not yet a reason to return, so a command that also has a second statement gets
    // both findings.
    const bool controlaTransacao = analise_.posicaoControleTransacao >= 0;
    if (controlaTransacao)
      Achar(TTipoAchado::ControlaTransacao, TSeveridade::Erro,
            QStringLiteral("O comando controla a transação (%1 na %2); a regra roda na transação do aplicativo e não "
                           "pode controlá-la. O comando não foi preparado.")
                .arg(analise_.controleTransacao, Onde(regra_.comandoSQL, analise_.posicaoControleTransacao)),
            QString(), analise_.posicaoControleTransacao);
    if (analise_.instrucoes > 1) {
      Achar(TTipoAchado::VariasInstrucoes, TSeveridade::Erro,
            QStringLiteral("O comando tem mais de uma instrução (a segunda começa na %1); a regra deve ter uma só "
                           "instrução. O comando não foi preparado.")
                .arg(Onde(regra_.comandoSQL, analise_.posicaoSegundaInstrucao)),
            QString(), analise_.posicaoSegundaInstrucao);
      return achados_;
    }
    // Preparing it would tell nothing of the rule.
    if (controlaTransacao) return achados_;
    // Decided from the scan alone, so such a command does not reach the server. VerificarDescricao
    // asks again with the server's own classification.
    if (AlteraEstrutura(analise_)) {
      EstruturaAlterada(analise_.primeiraPalavra);
      return achados_;
    }
    // Empty when the server refused the command; that finding is already in the list and there are
    // no columns or types to compare.
    std::optional<TDescricaoComando> descricao = Descrever();
    if (descricao) VerificarDescricao(*descricao);
    return achados_;
  }

 private:
  void Achar(TTipoAchado tipo, TSeveridade severidade, const QString& texto, const QString& parametro = QString(),
             int posicao = -1) {
    achados_.push_back(TAchado{tipo, severidade, texto, parametro, posicao});
  }

  void EstruturaAlterada(const QString& palavra) {
    Achar(TTipoAchado::AlteraEstrutura, TSeveridade::Erro,
          QStringLiteral("O comando altera a estrutura do banco de dados (%1); uma regra não pode fazer isso. O "
                         "comando não foi preparado.")
              .arg(palavra));
  }

  // Whether a reference before the k-th names the same parameter or fixed field.
  bool VistoAntes(size_t k) const {
    const TReferenciaComando& r = analise_.referencias[k];
    for (size_t i = 0; i < k; ++i) {
      const TReferenciaComando& antes = analise_.referencias[i];
      // The kind is compared as well as the name: :Usuario and :@Usuario are different things,
      // whereas :Codigo and :CODIGO are one.
      if (antes.campoFixo == r.campoFixo && antes.nome.compare(r.nome, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
  }

  // Compares in both directions: first each name in the command against the list, then each listed
  // parameter against the command.
  void VerificarNomes() {
    for (size_t k = 0; k < analise_.referencias.size(); ++k) {
      // A name used several times is reported once, at its first place.
      if (VistoAntes(k)) continue;
      const TReferenciaComando& r = analise_.referencias[k];
      if (r.campoFixo) {
        if (!CampoFixo(r.nome))
          Achar(TTipoAchado::CampoFixoDesconhecido, TSeveridade::Erro,
                QStringLiteral(":@%1 não é um campo fixo (%2); os campos fixos são :@Empresa, :@EmpresaEstoque e "
                               ":@Usuario.")
                    .arg(r.nome, Onde(regra_.comandoSQL, r.posicao)),
                r.nome, r.posicao);
        // A fixed field never needs an entry in the parameter list, so the lookup below is
        // skipped.
        continue;
      }
      if (Listado(regra_, r.nome)) continue;
      QString texto = QStringLiteral("O parâmetro :%1 não está na lista de parâmetros da regra (%2).")
                          .arg(r.nome, Onde(regra_.comandoSQL, r.posicao));
      // A missing "@" is a likely slip: an unlisted :Usuario gets the hint to write :@Usuario.
      if (CampoFixo(r.nome)) texto += QStringLiteral(" Para o campo fixo escreva :@%1.").arg(r.nome);
      Achar(TTipoAchado::ParametroNaoDeclarado, TSeveridade::Erro, texto, r.nome, r.posicao);
    }
    for (const TParametroRegra& p : regra_.parametros) {
      bool usado = false;
      // Only plain references count as use; :@Usuario does not make a listed parameter Usuario
      // used.
      for (const TReferenciaComando& r : analise_.referencias)
        if (!r.campoFixo && r.nome.compare(p.nome, Qt::CaseInsensitive) == 0) usado = true;
      // A parameter that returns its value may be absent from the command's references, because it
      // names an output column. VerificarDescricao looks for that column.
      if (!usado && !p.retornaValor)
        Achar(TTipoAchado::ParametroSemUso, TSeveridade::Aviso,
              QStringLiteral("O parâmetro %1 está na lista, mas o comando não o usa.").arg(p.nome), p.nome);
      if (usado && DigitoDoTipo(p.tipo) == 0)
        Achar(TTipoAchado::ParametroSemTipo, TSeveridade::Aviso,
              QStringLiteral("O parâmetro %1 não tem tipo informado.").arg(p.nome), p.nome);
    }
  }

  // Sends the text with "?" marks in place of the names. A refusal is turned into a finding, so a
  // caller going through many rules can carry on with the next.
  std::optional<TDescricaoComando> Descrever() {
    try {
      return descritor_.Descrever(analise_.textoPosicional);
    } catch (const sysutils::Exception& erro) {
      // Without a connection nothing about the command is known: the check itself failed.
      if (dataaccess::ErroDeConexao(erro)) throw;
      Achar(TTipoAchado::ErroServidor, TSeveridade::Erro,
            QStringLiteral("O comando não compila no servidor: %1").arg(EmUmaLinha(erro.Message())), QString(),
            PosicaoDaMensagem(regra_.comandoSQL, erro.Message()));
      return std::nullopt;
    }
  }

  void VerificarDescricao(const TDescricaoComando& d) {
    // The server may recognise a structure change that the first word did not reveal; its columns
    // and parameters are then of no interest.
    if (d.instrucao == TTipoInstrucao::AlteraEstrutura) {
      EstruturaAlterada(analise_.primeiraPalavra);
      return;
    }
    const bool temColunas = !d.colunas.empty();
    if (!temColunas && !regra_.comandoExecucao)
      Achar(TTipoAchado::SemColunas, TSeveridade::Erro,
            QStringLiteral("O comando não retorna colunas, mas a regra não está marcada como %1.").arg(kSemRetorno));
    if (temColunas && regra_.comandoExecucao)
      Achar(TTipoAchado::ColunasSemRetorno, TSeveridade::Aviso,
            QStringLiteral("O comando retorna colunas, mas a regra está marcada como %1.").arg(kSemRetorno));
    // Each returning parameter needs an output column of its name, in either case of letters. With
    // no columns at all, every one of them is reported, in addition to any SemColunas finding.
    for (const TParametroRegra& p : regra_.parametros) {
      if (!p.retornaValor) continue;
      bool achou = false;
      for (const driver::TColumnInfo& c : d.colunas)
        if (c.name.compare(p.nome, Qt::CaseInsensitive) == 0) achou = true;
      if (!achou)
        Achar(TTipoAchado::RetornoSemColuna, TSeveridade::Erro,
              QStringLiteral("O parâmetro %1 está marcado como \"Retorna o Valor para o Formulário\", mas o comando "
                             "não retorna uma coluna %1: Informar no Comando um campo com o mesmo nome desse "
                             "Parâmetro.")
                  .arg(p.nome),
              p.nome);
    }
    VerificarTipos(d);
  }

  void VerificarTipos(const TDescricaoComando& d) {
    QStringList vistos;
    // Pairs the i-th type from the server with the i-th reference, which relies on one "?" per
    // reference in the same order. A name used twice has two places, each with its own type. The
    // smaller count keeps the index valid when the server describes fewer parameters.
    const size_t n = std::min(d.parametros.size(), analise_.referencias.size());
    for (size_t i = 0; i < n; ++i) {
      const TReferenciaComando& r = analise_.referencias[i];
      // Fixed fields have no declared type in the rule, and an unlisted name was already reported
      // by VerificarNomes.
      if (r.campoFixo) continue;
      const TParametroRegra* p = Listado(regra_, r.nome);
      if (!p) continue;
      // A place of long text takes any value, and it is what drivers that cannot tell a
      // parameter's type answer (the SQLite ODBC driver, for every mark): nothing to say.
      if (d.parametros[i] == TFieldType::ftMemo) continue;
      const Familia servidor = FamiliaDe(d.parametros[i]);
      const std::optional<TSeveridade> s = Encaixe(DigitoDoTipo(p->tipo), servidor);
      if (!s) continue;
      // One finding per parameter and family: Codigo used twice where text is expected gives
      // "CODIGO/texto" both times and is reported once, but a further place expecting a date is
      // reported separately. The declared type is the same throughout, so the severity cannot
      // differ within a key.
      const QString chave = r.nome.toUpper() + QLatin1Char('/') + NomeFamilia(servidor);
      if (vistos.contains(chave)) continue;
      vistos << chave;
      QString texto = QStringLiteral("O parâmetro :%1 é do tipo \"%2\", mas ali (%3) o servidor espera %4.")
                          .arg(r.nome, p->tipo, Onde(regra_.comandoSQL, r.posicao), NomeFamilia(servidor));
      // Float into an integer place is the one warning where the conversion can succeed and still
      // change the value, so it has its own wording.
      if (*s == TSeveridade::Aviso)
        texto += servidor == Familia::Inteiro && DigitoDoTipo(p->tipo) == 3
                     ? QStringLiteral(" O servidor converte o valor e as casas decimais se perdem.")
                     : QStringLiteral(" O servidor converte o valor; um valor que não se converta falha na execução.");
      Achar(TTipoAchado::TipoIncompativel, *s, texto, r.nome, r.posicao);
    }
  }

  const TRegraVerificada& regra_;
  IDescritorComando& descritor_;
  // Filled once by Executar; the helper methods read it and must not be called before that.
  TComandoAnalisado analise_;
  std::vector<TAchado> achados_;
};

}  // namespace

// The temporary object lives until the call returns, so its references to the arguments stay
// valid, and the findings come back by value.
std::vector<TAchado> VerificarRegra(const TRegraVerificada& regra, IDescritorComando& descritor) {
  return Verificacao(regra, descritor).Executar();
}

}  // namespace rules
