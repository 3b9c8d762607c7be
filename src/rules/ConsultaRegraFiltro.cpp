#include "rules/ConsultaRegraFiltro.h"

#include <QChar>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <numeric>

#include "platform/dataset/DBClient.h"
#include "platform/dataset/FieldValues.h"

namespace rules {

namespace {

char* EscreverUtf8(char32_t c, char* d) {
  if (c < 0x80) {
    *d++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *d++ = static_cast<char>(0xC0 | (c >> 6));
    *d++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *d++ = static_cast<char>(0xE0 | (c >> 12));
    *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *d++ = static_cast<char>(0xF0 | (c >> 18));
    *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return d;
}

// The base letter of a character, case folded; 0 for a combining mark on its own (it is dropped).
char32_t Dobrar(char32_t c) {
  if (QChar::category(c) == QChar::Mark_NonSpacing) return 0;
  // A canonical decomposition starts with the base letter ("ç" is "c" and the cedilla); "ǖ" needs
  // two steps.
  while (QChar::decompositionTag(c) == QChar::Canonical) {
    const QString partes = QChar::decomposition(c);
    if (partes.isEmpty()) break;
    const char32_t base = partes.at(0).isHighSurrogate() && partes.size() > 1
                              ? QChar::surrogateToUcs4(partes.at(0), partes.at(1))
                              : partes.at(0).unicode();
    if (base == c) break;
    c = base;
  }
  if (c < 0x20 || c == 0x7F) return U' ';
  return QChar::toCaseFolded(c);
}

// The folded form of the characters most texts use, worked out once.
constexpr char32_t kTabela = 0x250;
const std::array<char32_t, kTabela>& TabelaDobrada() {
  static std::array<char32_t, kTabela> tabela;
  static std::once_flag feito;
  std::call_once(feito, [] {
    for (char32_t c = 0; c < kTabela; ++c) tabela[c] = Dobrar(c);
  });
  return tabela;
}

// The most bytes folding writes for one byte read: a malformed byte becomes U+FFFD.
constexpr size_t kCrescimento = 3;

// Writes the UTF-8 text as the search compares it at `d` (room for kCrescimento * n bytes); answers
// the end of what was written. A malformed sequence counts as one U+FFFD.
char* DobrarUtf8(const char* p, size_t n, char* d) {
  const auto& tabela = TabelaDobrada();
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  size_t i = 0;
  while (i < n) {
    const unsigned char b = u[i];
    if (b < 0x80) {
      *d++ = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b < 0x20 || b == 0x7F ? ' ' : static_cast<char>(b);
      ++i;
      continue;
    }
    const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = len == 4 ? (b & 0x07) : len == 3 ? (b & 0x0F) : (b & 0x1F);
    bool bom = len > 1 && i + len <= n && b < 0xF8;
    for (size_t k = 1; bom && k < len; ++k) {
      if ((u[i + k] & 0xC0) != 0x80) bom = false;
      else c = (c << 6) | (u[i + k] & 0x3F);
    }
    if (!bom) {
      d = EscreverUtf8(0xFFFD, d);
      ++i;
      continue;
    }
    i += len;
    const char32_t dobrado = c < kTabela ? tabela[c] : Dobrar(c);
    if (dobrado != 0) d = EscreverUtf8(dobrado, d);
  }
  return d;
}

// Appends the folded UTF-8 text to `out`, through a buffer on the stack for the usual short texts.
void AnexarDobrado(const char* p, size_t n, std::string& out) {
  char local[2048];
  if (kCrescimento * n <= sizeof local) {
    out.append(local, static_cast<size_t>(DobrarUtf8(p, n, local) - local));
    return;
  }
  std::string grande(kCrescimento * n, '\0');
  grande.resize(static_cast<size_t>(DobrarUtf8(p, n, grande.data()) - grande.data()));
  out += grande;
}

// The first place of `agulha` (not empty) in [p, fim), or fim. Sixteen places are tried at once
// by their first and last bytes, and only those that match both are compared whole.
const char* Procurar(const char* p, const char* fim, const std::string& agulha) {
  const size_t k = agulha.size();
  if (static_cast<size_t>(fim - p) < k) return fim;
  if (k == 1) {
    const void* achado = std::memchr(p, agulha[0], static_cast<size_t>(fim - p));
    return achado ? static_cast<const char*>(achado) : fim;
  }
#if defined(__SSE2__)
  const __m128i primeiro = _mm_set1_epi8(agulha[0]);
  const __m128i ultimo = _mm_set1_epi8(agulha[k - 1]);
  while (static_cast<size_t>(fim - p) >= k + 15) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k - 1));
    unsigned mascara =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, primeiro), _mm_cmpeq_epi8(b, ultimo))));
    while (mascara != 0) {
      const int i = __builtin_ctz(mascara);
      if (std::memcmp(p + i + 1, agulha.data() + 1, k - 2) == 0) return p + i;
      mascara &= mascara - 1;
    }
    p += 16;
  }
#endif
  const void* achado = memmem(p, static_cast<size_t>(fim - p), agulha.data(), k);
  return achado ? static_cast<const char*>(achado) : fim;
}

bool EhInteiro(driver::TFieldType tipo) {
  return tipo == driver::TFieldType::ftSmallint || tipo == driver::TFieldType::ftInteger ||
         tipo == driver::TFieldType::ftLargeint;
}

}  // namespace

std::string TextoDeBusca(QStringView texto) {
  const QByteArray utf8 = texto.toUtf8();
  std::string out;
  AnexarDobrado(utf8.constData(), static_cast<size_t>(utf8.size()), out);
  return out;
}

void TFiltroConsulta::Carregar(const dataset::TClientDataSet& lista, const QStringList& campos) {
  campos_ = static_cast<int>(campos.size());
  const int total = lista.Active() ? lista.RecordCount() : 0;
  std::vector<int> indice;
  numeros_.assign(static_cast<size_t>(campos_), Numeros());
  for (int c = 0; c < campos_; ++c) {
    const dataset::TField* campo = lista.Active() ? lista.FindField(campos[c]) : nullptr;
    indice.push_back(campo ? campo->Index() : -1);
    Numeros& n = numeros_[static_cast<size_t>(c)];
    n.usados = campo && EhInteiro(campo->DataType());
    if (n.usados) {
      n.valor.assign(static_cast<size_t>(total), 0);
      n.nulo.assign(static_cast<size_t>(total), true);
    }
  }

  inicio_.clear();
  inicio_.reserve(static_cast<size_t>(total) * static_cast<size_t>(campos_) + 1);
  // The stored rows are read in place: texts are kept as UTF-8 there, and going through a QString
  // per value would cost the opening of a long list more than the folding itself.
  const dataset::TDataPacket dados = lista.Data();
  const dataset::Table* tabela = dados.Shared().get();
  textos_.clear();
  // Folding seldom makes a text longer: the stored bytes and an end mark per field are room enough.
  if (tabela) textos_.reserve(tabela->LiveBytes() + static_cast<size_t>(total) * static_cast<size_t>(campos_));
  for (int r = 0; r < total; ++r) {
    const char* linha = tabela->Row(r);
    for (int c = 0; c < campos_; ++c) {
      inicio_.push_back(textos_.size());
      const int f = indice[c];
      if (f >= 0) {
        const dataset::TFieldDef& def = tabela->Defs()[static_cast<size_t>(f)];
        const dataset::CellView valor = dataset::ViewStored(tabela->Layout(), linha, f);
        Numeros& n = numeros_[static_cast<size_t>(c)];
        if (n.usados) {
          if (!valor.null) {
            textos_ += std::to_string(valor.i);
            n.valor[static_cast<size_t>(r)] = valor.i;
            n.nulo[static_cast<size_t>(r)] = false;
          }
        } else if (def.DataType() == driver::TFieldType::ftString || def.DataType() == driver::TFieldType::ftMemo) {
          if (!valor.null) AnexarDobrado(valor.p, static_cast<size_t>(valor.n), textos_);
        } else {
          const QByteArray texto = dataset::ReadString(def, valor).toUtf8();
          AnexarDobrado(texto.constData(), static_cast<size_t>(texto.size()), textos_);
        }
      }
      textos_ += '\0';
    }
  }
  inicio_.push_back(textos_.size());

  ordem_.resize(static_cast<size_t>(total));
  std::iota(ordem_.begin(), ordem_.end(), 0);
  coluna_ = -1;
  crescente_ = true;
  filtro_.clear();
  mostrado_.assign(static_cast<size_t>(total), 1);
  desde_.assign(static_cast<size_t>(total), 0);
  registros_ = ordem_;
}

std::string_view TFiltroConsulta::Campo(int registro, int coluna) const {
  const size_t i = static_cast<size_t>(registro) * static_cast<size_t>(campos_) + static_cast<size_t>(coluna);
  // Without the 0 byte that ends it.
  return std::string_view(textos_.data() + inicio_[i], inicio_[i + 1] - inicio_[i] - 1);
}

void TFiltroConsulta::Filtrar(const QString& texto) {
  std::string novo = TextoDeBusca(texto);
  if (novo == filtro_) return;
  const std::string antigo = std::move(filtro_);
  filtro_ = std::move(novo);
  if (filtro_.empty()) {
    std::fill(mostrado_.begin(), mostrado_.end(), 1);
    std::fill(desde_.begin(), desde_.end(), 0);
    registros_ = ordem_;
    return;
  }
  // Typing into the text only narrows what is shown, erasing only widens it: each is worked out
  // from what is shown now, not from every rule.
  if (!antigo.empty()) {
    const size_t dentro = filtro_.find(antigo);
    if (dentro != std::string::npos) return Estreitar(dentro);
    if (antigo.find(filtro_) != std::string::npos) return Alargar();
  }
  Varrer();
}

void TFiltroConsulta::Ordenar(int coluna, bool crescente) {
  if (coluna >= campos_) coluna = -1;
  coluna_ = coluna;
  crescente_ = crescente;
  std::iota(ordem_.begin(), ordem_.end(), 0);
  if (coluna >= 0) {
    const Numeros& n = numeros_[static_cast<size_t>(coluna)];
    auto antes = [&](int a, int b) {
      if (n.usados) {
        const size_t ia = static_cast<size_t>(a), ib = static_cast<size_t>(b);
        // A null comes before every number.
        if (n.nulo[ia] != n.nulo[ib]) return static_cast<bool>(n.nulo[ia]);
        return n.valor[ia] < n.valor[ib];
      }
      return Campo(a, coluna) < Campo(b, coluna);
    };
    if (crescente) std::stable_sort(ordem_.begin(), ordem_.end(), antes);
    else std::stable_sort(ordem_.begin(), ordem_.end(), [&](int a, int b) { return antes(b, a); });
  }
  ListarMostrados();
}

void TFiltroConsulta::ListarMostrados() {
  registros_.clear();
  for (int r : ordem_)
    if (mostrado_[static_cast<size_t>(r)]) registros_.push_back(r);
}

size_t TFiltroConsulta::Inicio(size_t registro) const { return inicio_[registro * static_cast<size_t>(campos_)]; }

bool TFiltroConsulta::Conferir(size_t registro, size_t desde) {
  // Fields end with a 0 byte, which no search text holds: a match never spans two fields.
  const char* base = textos_.data();
  const char* fim = base + Inicio(registro + 1);
  const char* achado = Procurar(base + Inicio(registro) + desde, fim, filtro_);
  const bool ha = achado != fim;
  mostrado_[registro] = ha ? 1 : 0;
  desde_[registro] = ha ? static_cast<uint32_t>(achado - base - Inicio(registro)) : 0;
  return ha;
}

void TFiltroConsulta::Estreitar(size_t dentro) {
  // The old text lies `dentro` bytes into the new one, so the new one is found no sooner than that
  // before where the old one was first found.
  std::vector<int> mostrados;
  mostrados.swap(registros_);
  for (int r : mostrados) {
    const size_t i = static_cast<size_t>(r);
    if (Conferir(i, desde_[i] > dentro ? desde_[i] - dentro : 0)) registros_.push_back(r);
  }
}

void TFiltroConsulta::Alargar() {
  // What was shown still is (the new text lies inside the old); only the hidden records are read.
  for (size_t i = 0; i < mostrado_.size(); ++i) {
    if (mostrado_[i]) desde_[i] = 0;  // found again somewhere in the record, maybe sooner
    else Conferir(i, 0);
  }
  ListarMostrados();
}

void TFiltroConsulta::Varrer() {
  // One pass over all the text, from each match on to the next record.
  std::fill(mostrado_.begin(), mostrado_.end(), 0);
  const char* base = textos_.data();
  const size_t total = mostrado_.size();
  const char* fim = base + Inicio(total);
  size_t r = 0;
  for (const char* p = base; p < fim;) {
    const char* m = Procurar(p, fim, filtro_);
    if (m == fim) break;
    const size_t posicao = static_cast<size_t>(m - base);
    while (Inicio(r + 1) <= posicao) ++r;
    mostrado_[r] = 1;
    desde_[r] = static_cast<uint32_t>(posicao - Inicio(r));
    p = base + Inicio(r + 1);
  }
  ListarMostrados();
}

}  // namespace rules
