#pragma once
// The words and symbols of a rule's command as the scanner reads them (literals, quoted names and
// comments already set apart), and the reading of statements over them that SQL Server's grammar
// needs. Inside the scanner only.
#include <QString>
#include <QLatin1StringView>
#include <QStringView>
#include <cstddef>
#include <vector>

namespace rules::scanner {

enum class TTipoToken {
  Palavra,     // a keyword, name or number
  Citado,      // a string literal or a quoted name
  Referencia,  // a :Nome
  Simbolo,     // any other character
};

struct TToken {
  TTipoToken tipo;
  int inicio;
  int fim;  // one past the last character
};

class TTokens {
 public:
  TTokens(const QString& texto, const std::vector<TToken>& tokens)
      : texto_(texto), t_(tokens), n_(static_cast<int>(tokens.size())) {}

  int Tamanho() const { return n_; }
  const TToken& operator[](int k) const { return t_[static_cast<size_t>(k)]; }
  QStringView Texto(int k) const {
    const TToken& t = (*this)[k];
    return QStringView(texto_).mid(t.inicio, t.fim - t.inicio);
  }

  // The k-th token is the word (given in upper case), in any case.
  bool Eh(int k, QLatin1StringView palavra) const {
    if (k < 0 || k >= n_) return false;
    const TToken& t = (*this)[k];
    return t.tipo == TTipoToken::Palavra && t.fim - t.inicio == palavra.size() &&
           Texto(k).compare(palavra, Qt::CaseInsensitive) == 0;
  }
  template <size_t N>
  bool Eh(int k, const char (&palavra)[N]) const {
    return Eh(k, QLatin1StringView(palavra, static_cast<qsizetype>(N - 1)));
  }
  bool EhSimbolo(int k, char simbolo) const {
    return k >= 0 && k < n_ && (*this)[k].tipo == TTipoToken::Simbolo &&
           texto_[(*this)[k].inicio] == QLatin1Char(simbolo);
  }
  // A word that is part of a qualified name ("t.Commit", "Commit.x") is a name, not a keyword.
  bool Qualificado(int k) const { return EhSimbolo(k - 1, '.') || EhSimbolo(k + 1, '.'); }
  // The k-th token and those that follow while they are words, in upper case, up to `quantas`.
  QString Palavras(int k, int quantas) const;

 private:
  const QString& texto_;
  const std::vector<TToken>& t_;
  const int n_;
};

// Statements of a Transact-SQL batch.
struct TInstrucoesTsql {
  int instrucoes = 0;        // at the top level
  int segunda = -1;          // token where the second one begins; -1 when none
  std::vector<int> inicios;  // tokens where any statement begins, nested ones included
};
TInstrucoesTsql LerInstrucoesTsql(const TTokens& tokens);

}  // namespace rules::scanner
