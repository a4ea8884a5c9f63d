/*
 * Turns a model into indented, white-space-separated text and back: keywords, values after them,
 * and nested blocks. A context keeps one keyword reader or writer per stream, so nested scopes
 * that share the context continue where the outer one stands. On reading, the keyword reader takes
 * a token and the value templates then take the value from the same stream buffer; the reader
 * notices from the moved position that its keyword has been used. The parsing helpers report
 * failure by returning false, and the value reader turns that into the stream's failbit, which
 * stops later reads.
 */
#include "uzlib/modelstream.h"

#include <atomic>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>

namespace uZv7m5p1i3199t0 {

namespace {

using Traits = std::char_traits<char>;

// Keywords and number tokens longer than this are not ours: the stream fails.
constexpr std::size_t kMaxKeyword = 4096;
constexpr std::size_t kMaxNumber = 128;

// A fixed ASCII set, so no locale can move token boundaries; the end-of-file value is not white
// and must be tested separately.
bool isWhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Skips white space; true when a character follows (eofbit set otherwise).
bool skipWhite(std::istream& is) {
  // Works on the buffer directly, without the stream's own extraction, so eofbit has to be set by
  // hand here and in the other readers.
  std::streambuf* sb = is.rdbuf();
  if (!sb) return false;
  for (;;) {
    const int c = sb->sgetc();
    if (c == Traits::eof()) {
      is.setstate(std::ios_base::eofbit);
      return false;
    }
    if (!isWhite(c)) return true;
    sb->sbumpc();
  }
}

// Looks without consuming and, unlike skipWhite, leaves the stream state alone at the end of
// input.
int peekChar(std::istream& is) { return is.rdbuf() ? is.rdbuf()->sgetc() : Traits::eof(); }

// A stream's serial number, kept in the stream's own word storage: a stream built later (at
// any address) starts with 0 there and is given the next number.
long streamSerial(std::ios_base& stream) {
  static const int slot = std::ios_base::xalloc();
  static std::atomic<long> next{0};
  long& serial = stream.iword(slot);
  // Numbers start at 1 because 0 means that the stream has none yet.
  if (serial == 0) serial = next.fetch_add(1, std::memory_order_relaxed) + 1;
  return serial;
}

// The keyword reader or writer of a stream, made on first use. An entry at the stream's
// address with another serial belonged to a stream that is gone: it is replaced.
template <class F, class S>
F& formatFor(std::vector<StreamFormat<F>>& formats, S& stream) {
  const long serial = streamSerial(stream);
  for (auto& f : formats) {
    if (&f.format->stream() != &stream) continue;
    if (f.serial != serial) f = StreamFormat<F>{serial, std::make_unique<F>(stream)};
    return *f.format;
  }
  // The format is held by pointer, so references handed out earlier stay valid when the vector
  // grows.
  formats.push_back(StreamFormat<F>{serial, std::make_unique<F>(stream)});
  return *formats.back().format;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Keyword reader and writer

ModelInFormat::ModelInFormat(std::istream& is) : is_(is) {}

// Seeks by zero to ask for the read position without moving it. Asking the buffer works even when
// eofbit or failbit is set; a buffer that cannot seek gives a negative result.
std::streamoff ModelInFormat::position() const {
  std::streambuf* sb = is_.rdbuf();
  if (!sb) return -1;
  return static_cast<std::streamoff>(sb->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}

// Tells whether the stream still stands where the last keyword ended. If a keyword ended at offset
// 4 and its value was then read up to 10, 10 differs from the mark 4 and the keyword is stale.
// When either position is unknown (negative), the reader counts as in step.
bool ModelInFormat::inStep() const {
  if (!started_) return true;
  if (is_.rdbuf() != buffer_) return false;
  if (keyword_.isNull() && is_.good()) return false;  // it ended, and someone cleared it since
  const std::streamoff here = position();
  return here < 0 || mark_ < 0 || here == mark_;
}

void ModelInFormat::restart() noexcept {
  started_ = false;
  keyword_ = String::NIL;
  propagated_ = String::NIL;
}

const String& ModelInFormat::nextKeyword() {
  started_ = true;
  propagated_ = String::NIL;
  keyword_ = String::NIL;
  buffer_ = is_.rdbuf();
  readKeyword();
  // Taken after the token and before its value, so that any later reading from the stream shows up
  // in inStep.
  mark_ = position();
  return keyword_;
}

void ModelInFormat::readKeyword() {
  if (is_.fail() || !skipWhite(is_)) return;
  std::streambuf* sb = is_.rdbuf();
  std::string token;
  for (;;) {
    const int c = sb->sgetc();
    // The end of input also ends a token: only eofbit is set, and a last keyword without trailing
    // white space is still returned.
    if (c == Traits::eof()) {
      is_.setstate(std::ios_base::eofbit);
      break;
    }
    // Only white space ends a keyword and it stays unread, so "Name{" would be one token; the
    // blank written before a brace is needed.
    if (isWhite(c)) break;
    if (token.size() == kMaxKeyword) {
      // Exactly kMaxKeyword bytes are accepted; one more fails the stream and leaves the keyword
      // null.
      is_.setstate(std::ios_base::failbit);
      return;
    }
    token.push_back(static_cast<char>(c));
    sb->sbumpc();
  }
  keyword_ = String::fromUTF8(token);
}

ModelOutFormat::ModelOutFormat(std::ostream& os) : os_(os) {}

void ModelOutFormat::indent() {
  for (int i = 0; i < depth_; ++i) os_ << "  ";
}

void ModelOutFormat::startValue(const String& key) {
  indent();
  os_ << key.stringUTF8() << ' ';
}

void ModelOutFormat::endValue() { os_ << '\n'; }

void ModelOutFormat::startBlock(const String& key) {
  indent();
  os_ << key.stringUTF8() << " {\n";
  ++depth_;
}

void ModelOutFormat::endBlock() {
  // The depth drops before indenting, so the closing line aligns with the line that opened the
  // block. An unmatched call leaves it at 0.
  if (depth_ > 0) --depth_;
  indent();
  os_ << static_cast<char>(ModelFormat::END_OF_BLOCK) << '\n';
}

// ---------------------------------------------------------------------------------------
// Contexts and scopes

ReadContextBase::ReadContextBase(ModelFormat::Format format) : format_(format) {}
ReadContextBase::~ReadContextBase() = default;

// A reader whose stream was moved, cleared or given another buffer since its last keyword forgets
// that keyword before it is handed out; otherwise the pending keyword is kept for the next scope.
ModelInFormat& ReadContextBase::inFormat(std::istream& is) {
  ModelInFormat& imf = formatFor(imfs_, is);
  if (!imf.inStep()) imf.restart();
  return imf;
}

WriteContextBase::WriteContextBase(ModelFormat::Format format, bool writeDefaults)
    : format_(format), writeDefaults_(writeDefaults) {}
WriteContextBase::~WriteContextBase() = default;

// The writer is reused as it is, so its depth carries over and nested objects are indented below
// their parent.
ModelOutFormat& WriteContextBase::outFormat(std::ostream& os) { return formatFor(mofs_, os); }

// Without a context the scope makes a private one that lives as long as it does. Each initialiser
// uses the one before, so the members must stay declared in the order own_, ctx_, imf_. A null
// stream gives a null reader.
ReadFromScope::ReadFromScope(std::istream* is, ReadContextBase* ctx)
    : own_(ctx ? nullptr : new ReadContextBase()), ctx_(ctx ? ctx : own_.get()), imf_(is ? &ctx_->inFormat(*is) : nullptr) {}
ReadFromScope::~ReadFromScope() = default;

WriteToScope::WriteToScope(std::ostream* os, WriteContextBase* ctx)
    : own_(ctx ? nullptr : new WriteContextBase()), ctx_(ctx ? ctx : own_.get()), mof_(os ? &ctx_->outFormat(*os) : nullptr) {}
WriteToScope::~WriteToScope() = default;

// ---------------------------------------------------------------------------------------
// Value encodings

namespace {

using attrvalue::defaultValue;
using attrvalue::IsVector;

// Numbers: the scalar text of String (shortest round-trip form for floating values).
template <class T>
void writeScalar(std::ostream& os, T v) {
  // Only finished text reaches the stream, so its precision and number locale have no effect on
  // the value.
  String t;
  t << v;
  os << t.stringUTF8();
}

// These characters end a number but are not consumed: in "{ 1 2}" the brace is left for
// readSequence.
bool isTokenEnd(int c) { return c == Traits::eof() || isWhite(c) || c == '{' || c == '}' || c == '"' || c == ','; }

template <class T>
bool readScalar(std::istream& is, T& v) {
  if (!skipWhite(is)) return false;
  std::streambuf* sb = is.rdbuf();
  std::wstring token;
  while (!isTokenEnd(sb->sgetc())) {
    if (token.size() == kMaxNumber) return false;
    // Goes through unsigned char so that bytes from 0x80 up do not widen to negative values.
    token.push_back(static_cast<wchar_t>(static_cast<unsigned char>(sb->sbumpc())));
  }
  if (sb->sgetc() == Traits::eof()) is.setstate(std::ios_base::eofbit);
  if (token.empty()) return false;
  String text(token);
  T parsed{};
  // The whole token must be used up: "12x" is refused, and v keeps its old value.
  if (!text.extract(parsed) || !text.isEmpty()) return false;
  v = parsed;
  return true;
}

// Texts: double-quoted, UTF-8, with control characters, quotes and backslashes escaped.
void writeText(std::ostream& os, const String& s) {
  String e(s);
  e.controlsToEsc(true);
  os << '"' << e.stringUTF8() << '"';
}

bool readText(std::istream& is, String& out) {
  if (!skipWhite(is)) return false;
  std::streambuf* sb = is.rdbuf();
  if (sb->sgetc() != '"') return false;
  sb->sbumpc();
  std::string raw;
  for (;;) {
    int c = sb->sbumpc();
    if (c == Traits::eof()) {
      is.setstate(std::ios_base::eofbit);
      return false;
    }
    if (c == '"') break;
    raw.push_back(static_cast<char>(c));
    // The character after a backslash is taken along unexamined, so an escaped quote does not end
    // the text. Escapes are decoded only once the closing quote is found.
    if (c == '\\') {
      c = sb->sbumpc();
      if (c == Traits::eof()) {
        is.setstate(std::ios_base::eofbit);
        return false;
      }
      raw.push_back(static_cast<char>(c));
    }
  }
  String s = raw.empty() ? String::EMPTY : String::fromUTF8(raw);
  s.escToControls(true);
  out = s;
  return true;
}

// Declared ahead because the sequence helpers call these for their elements; for element types
// such as float, argument-dependent lookup would not find a later declaration.
template <class T>
void writeValue(std::ostream& os, const T& v);
template <class T>
bool readValue(std::istream& is, T& v);

// Fixed-size values with size() and operator[]: components separated by one blank.
template <class V>
void writeComponents(std::ostream& os, const V& v) {
  for (unsigned i = 0; i < V::size(); ++i) {
    if (i) os << ' ';
    writeScalar(os, v[i]);
  }
}

template <class V>
bool readComponents(std::istream& is, V& v) {
  // Fills a copy, so v changes only when every component was read; the characters consumed are not
  // put back.
  V r = v;
  for (unsigned i = 0; i < V::size(); ++i)
    if (!readScalar(is, r[i])) return false;
  v = r;
  return true;
}

// Scan points carry every byte: position, the packed normal's bits and the colour group.
void writeScanPoint(std::ostream& os, const ScanPtColor<Vec3d<float>>& p) {
  writeComponents(os, p.getPosition());
  os << ' ';
  writeScalar(os, p.getNormal().value());
  const Vec4d<std::uint8_t> g = p.getColorGroup();
  for (unsigned i = 0; i < 4; ++i) {
    os << ' ';
    writeScalar(os, g[i]);
  }
}

bool readScanPoint(std::istream& is, ScanPtColor<Vec3d<float>>& p) {
  Vec3d<float> pos;
  unsigned short normal = 0;
  Vec4d<std::uint8_t> g;
  if (!readComponents(is, pos) || !readScalar(is, normal)) return false;
  for (unsigned i = 0; i < 4; ++i)
    if (!readScalar(is, g[i])) return false;
  p.setPosition(pos);
  p.setNormal(PackedNormal(normal));
  p.setColorGroup(g);
  return true;
}

// Sequences: "{", one blank before each element, " }".
template <class C>
void writeSequence(std::ostream& os, const C& c) {
  os << '{';
  for (const auto& e : c) {
    os << ' ';
    writeValue(os, e);
  }
  os << " }";
}

// Passes each element to add until the closing brace. Elements of several components have no
// brackets of their own: with three components, "{ 1 2 3 4 5 6 }" gives two elements, while five
// numbers fail because the sixth read meets the brace.
template <class E, class Add>
bool readSequence(std::istream& is, Add add) {
  if (!skipWhite(is) || peekChar(is) != '{') return false;
  is.rdbuf()->sbumpc();
  for (;;) {
    if (!skipWhite(is)) return false;  // no closing brace
    if (peekChar(is) == '}') {
      is.rdbuf()->sbumpc();
      return true;
    }
    E e = defaultValue<E>();
    if (!readValue(is, e)) return false;
    add(std::move(e));
  }
}

template <class T>
void writeValue(std::ostream& os, const T& v) {
  if constexpr (std::is_arithmetic_v<T>) {
    writeScalar(os, v);
  } else if constexpr (std::is_same_v<T, String>) {
    writeText(os, v);
  } else if constexpr (std::is_same_v<T, ScanPtColor<Vec3d<float>>>) {
    writeScanPoint(os, v);
  } else if constexpr (IsVector<T>::value || std::is_same_v<T, std::set<String>>) {
    writeSequence(os, v);
  } else {
    // Whatever type is left must have a static size() and operator[]; one without them does not
    // compile.
    writeComponents(os, v);
  }
}

template <class T>
bool readValue(std::istream& is, T& v) {
  if constexpr (std::is_arithmetic_v<T>) {
    return readScalar(is, v);
  } else if constexpr (std::is_same_v<T, String>) {
    return readText(is, v);
  } else if constexpr (std::is_same_v<T, ScanPtColor<Vec3d<float>>>) {
    return readScanPoint(is, v);
  } else if constexpr (IsVector<T>::value) {
    // Collects into a new container, so a sequence replaces the old contents rather than adding to
    // them, and a failure leaves v as it was.
    T r;
    if (!readSequence<typename T::value_type>(is, [&](typename T::value_type&& e) { r.push_back(std::move(e)); }))
      return false;
    v = std::move(r);
    return true;
  } else if constexpr (std::is_same_v<T, std::set<String>>) {
    T r;
    // Repeated texts in the input collapse into one entry without an error.
    if (!readSequence<String>(is, [&](String&& e) { r.insert(std::move(e)); })) return false;
    v = std::move(r);
    return true;
  } else {
    return readComponents(is, v);
  }
}

}  // namespace

template <class T>
DataInFormat<T>::DataInFormat(std::istream& is, ModelFormat::Format) : is_(is), value_(defaultValue<T>()) {}

// Reads the next value and returns a reference to the member, which the next call overwrites. On
// failure, or on a stream that has already failed, it holds the type's default and failbit is set,
// so callers must check the stream to tell a default from a real value.
template <class T>
T& DataInFormat<T>::get() {
  T v = defaultValue<T>();
  if (!is_.fail() && readValue(is_, v)) {
    value_ = std::move(v);
  } else {
    is_.setstate(std::ios_base::failbit);
    value_ = defaultValue<T>();
  }
  return value_;
}

template <class T>
DataOutFormat<T>::DataOutFormat(std::ostream& os, ModelFormat::Format) : os_(os) {}

template <class T>
void DataOutFormat<T>::put(const T& value) {
  writeValue(os_, value);
}

#define YV_MODELSTREAM_INSTANCE(T, NAME) \
  template class DataInFormat<T>; \
  template class DataOutFormat<T>;
// The member definitions are in this source file only, so a value type absent from both lists
// fails at link time when used elsewhere.
YV_ATTR_VALUE_TYPES(YV_MODELSTREAM_INSTANCE)
YV_ATTR_EXTRA_VALUE_TYPES(YV_MODELSTREAM_INSTANCE)
#undef YV_MODELSTREAM_INSTANCE

}  // namespace uZv7m5p1i3199t0
