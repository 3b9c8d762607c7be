#pragma once
// The rule browser's list as the user narrows and orders it. The texts of every rule are read
// once, folded (accents dropped, letter case ignored) into one buffer, so that a keystroke only
// compares bytes: a list of 100,000 rules is narrowed within a few milliseconds.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dataset {
class TClientDataSet;
}

namespace rules {

// The text as the search compares it, as UTF-8: letters without their accents ("Ação" gives
// "acao"), case folded, control characters as spaces.
std::string TextoDeBusca(QStringView texto);

class TFiltroConsulta {
 public:
  // Reads the records of the list; `campos` are the fields searched and ordered by, in the order
  // of the grid's columns (a field the list lacks reads as empty). Shows every record in stored
  // order, unfiltered.
  void Carregar(const dataset::TClientDataSet& lista, const QStringList& campos);

  // Keeps the records whose fields, one of them, contain the text (TextoDeBusca of both sides);
  // an empty text keeps them all.
  void Filtrar(const QString& texto);
  // Orders by a column: integer fields as numbers, the others as their search text; records that
  // compare equal keep their stored order. A column below 0 gives the stored order.
  void Ordenar(int coluna, bool crescente);

  // The records shown (0-based record numbers of the list), in order.
  const std::vector<int>& Registros() const { return registros_; }
  int Coluna() const { return coluna_; }
  bool Crescente() const { return crescente_; }

 private:
  std::string_view Campo(int registro, int coluna) const;
  size_t Inicio(size_t registro) const;
  // Whether the record holds the filter text from `desde` bytes into it on; notes the answer.
  bool Conferir(size_t registro, size_t desde);
  // The filter text contains the old one `dentro` bytes into it / lies inside the old one / else.
  void Estreitar(size_t dentro);
  void Alargar();
  void Varrer();
  void ListarMostrados();

  // A column ordered as numbers keeps its values; the others are ordered by their text.
  struct Numeros {
    bool usados = false;
    std::vector<int64_t> valor;  // by record
    std::vector<bool> nulo;
  };

  int campos_ = 0;
  std::string textos_;              // every record's fields, folded, each ended by a 0 byte
  std::vector<size_t> inicio_;      // start of each field of each record in textos_, and the end
  std::vector<Numeros> numeros_;    // by column
  std::vector<int> ordem_;          // every record, in the chosen order
  std::vector<int> registros_;      // the records shown
  std::vector<uint8_t> mostrado_;   // by record: whether it holds the filter text
  std::vector<uint32_t> desde_;     // by record: no match of the filter text lies before this byte
  std::string filtro_;              // the folded filter text in force
  int coluna_ = -1;
  bool crescente_ = true;
};

}  // namespace rules
