#pragma once
// The check of one rule's command against the database before an application meets it. The
// command is prepared on the server, never executed; what the server says of it (whether it
// compiles, its output columns, the types of its parameters, what kind of statement it is) is set
// against the rule's parameter list and flags. Each finding is an error or a warning with a text
// in Portuguese.
#include <QString>
#include <vector>

#include "platform/driver/DB.h"
#include "platform/driver/SqlQuoting.h"

namespace rules {

enum class TSeveridade { Erro, Aviso };
// "erro" or "aviso".
QString TextoSeveridade(TSeveridade severidade);

enum class TTipoAchado {
  ComandoVazio,
  VariasInstrucoes,
  AlteraEstrutura,
  ErroServidor,           // the server refused to prepare the command
  ParametroNaoDeclarado,  // a :Nome that is not in the parameter list
  CampoFixoDesconhecido,  // a :@Nome that is not a fixed field
  ParametroSemUso,        // a listed parameter the command never uses
  ParametroSemTipo,       // a parameter used by the command has no type
  RetornoSemColuna,       // returns its value to the form, but no output column carries its name
  SemColunas,             // returns no columns, but the rule is not "Executar Comando sem retorno"
  ColunasSemRetorno,      // returns columns, but the rule is "Executar Comando sem retorno"
  TipoIncompativel,       // the declared type cannot be bound where the server expects another
  DadosIlegiveis,         // a stored parameter whose settings text cannot be read
  ControlaTransacao,      // commits, rolls back or otherwise controls the application's transaction
  SqlDinamico,            // runs SQL from a text, which no prepare sees
};

struct TAchado {
  TTipoAchado tipo;
  TSeveridade severidade;
  QString texto;
  QString parametro;  // the parameter or field concerned, when there is one
  int posicao = -1;   // position in the command, when known
};

// One parameter of the rule as the editor's list holds it.
struct TParametroRegra {
  QString nome;
  QString tipo;  // "1 - String" ... "4 - DateTime", or empty
  QString nomeObjeto;
  bool retornaValor = false;
};

struct TRegraVerificada {
  int codRegra = 0;
  QString programa;
  QString nomeRegra;
  QString comandoSQL;
  bool comandoExecucao = false;  // "Executar Comando sem retorno"
  std::vector<TParametroRegra> parametros;
};

// What kind of statement the server says a command is.
enum class TTipoInstrucao { Desconhecido, Consulta, AlteraDados, Procedimento, AlteraEstrutura, Outro };

struct TDescricaoComando {
  std::vector<driver::TColumnInfo> colunas;
  // The type the server expects for each "?" of the prepared text, in order; ftUnknown when the
  // server does not say.
  std::vector<driver::TFieldType> parametros;
  TTipoInstrucao instrucao = TTipoInstrucao::Desconhecido;
};

// Prepares a text (parameters written as "?") on the server without running it, in a transaction
// that is rolled back. Raises sysutils::EDatabaseError with the server's message when the text
// does not compile.
class IDescritorComando {
 public:
  virtual ~IDescritorComando();
  virtual TDescricaoComando Descrever(const QString& textoPosicional) = 0;
  // The SQL the server speaks, which the command is read in.
  virtual driver::SqlLanguage Linguagem() const = 0;
};

// Checks one rule. A lost connection (the data access layer's classification) is raised, not
// reported as a finding: the rule could not be checked.
std::vector<TAchado> VerificarRegra(const TRegraVerificada& regra, IDescritorComando& descritor);

// True when a finding of the list is an error.
bool TemErro(const std::vector<TAchado>& achados);

}  // namespace rules
