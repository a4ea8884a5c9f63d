#pragma once
// The model stream: a readable text format of keyword blocks (docs/model-stream.md).
//
// A block is a sequence of keywords, each followed by its content on the same line, and
// ends with the end-of-block keyword "}". A value keyword's content is one value in the
// encoding of DataOutFormat<T>. Keywords are read by the stream's ModelInFormat; contents
// are read straight from the std::istream by whoever handles the keyword. The read and
// write contexts carry the format and the keyword reader / writer of their stream.
#include <ios>
#include <iosfwd>
#include <memory>
#include <vector>

#include "attributes/attrvaluetypes.h"
#include "platform/export.h"
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

struct ModelFormat {
  enum Format : int {
    // Keyword blocks.
    TEXT = 0,
    // A value alone, without keyword (single values exchanged outside a block).
    VALUE_ONLY = 1,
  };
  static constexpr wchar_t END_OF_BLOCK = L'}';
};

// Result codes of reading and writing attributes in a model stream.
// The output stream was not good after the value part; the base part is not written.
inline constexpr int kStreamWriteNotGood = 18;
// A keyword this version does not know was skipped with its content (benign).
inline constexpr int kStreamUnknownKeyword = 23;
// A benign base-part code that, like kStreamUnknownKeyword, gives way to any later code.
inline constexpr int kStreamYieldingNotice = 24;
// The input held no readable block: it failed, or it ended before any keyword. The value
// then holds its kind's default, which the input did not say.
inline constexpr int kStreamReadFailed = 25;
// writeTo was given no write context; nothing is written.
inline constexpr int kStreamNoWriteContext = 27;

// The keyword reader of one input stream.
class UZ_API ModelInFormat {
 public:
  explicit ModelInFormat(std::istream& is);
  ModelInFormat(const ModelInFormat&) = delete;
  ModelInFormat& operator=(const ModelInFormat&) = delete;

  std::istream& stream() const noexcept { return is_; }
  // The current keyword; String::NIL before the first nextKeyword, at the end of the
  // input and once the stream has failed.
  const String& getKeyword() const noexcept { return keyword_; }
  // Reads the next keyword (a run of characters up to white space) and makes it current.
  const String& nextKeyword();
  // Whether nextKeyword has run at least once.
  bool started() const noexcept { return started_; }
  // A block hands back the end-of-block keyword it ended on; the level above finds it here
  // until the next nextKeyword.
  void setPropagateKeyword(const String& keyword) { propagated_ = keyword; }
  const String& getPropagateKeyword() const noexcept { return propagated_; }
  // Whether the stream still is where this reader left it: the same buffer, at the position
  // after the last keyword (where the stream can tell), and not cleared after the reader saw
  // it end. A stream refilled or given a new buffer is not.
  bool inStep() const;
  // Forgets the keywords read: the next reading step starts a block.
  void restart() noexcept;

 private:
  void readKeyword();
  // The stream's read position, or -1 where it cannot tell.
  std::streamoff position() const;
  std::istream& is_;
  String keyword_;
  String propagated_;
  bool started_ = false;
  const std::streambuf* buffer_ = nullptr;
  std::streamoff mark_ = -1;
};

// The keyword writer of one output stream: one keyword with its content per line,
// indented by block depth.
class UZ_API ModelOutFormat {
 public:
  explicit ModelOutFormat(std::ostream& os);
  ModelOutFormat(const ModelOutFormat&) = delete;
  ModelOutFormat& operator=(const ModelOutFormat&) = delete;

  std::ostream& stream() const noexcept { return os_; }
  // Starts a keyword line: indentation, the keyword and one blank; the content follows.
  void startValue(const String& key);
  // Ends the line.
  void endValue();
  // A line "key {" that opens a nested block.
  void startBlock(const String& key);
  // The line "}" that ends the current block.
  void endBlock();
  int depth() const noexcept { return depth_; }

 private:
  void indent();
  std::ostream& os_;
  int depth_ = 0;
};

// A context's reader or writer of one stream, with the serial number that the stream carries
// in its own storage: the address alone is shared by a dead stream and one built in its place.
template <class F>
struct StreamFormat {
  long serial;
  std::unique_ptr<F> format;
};

class UZ_API ReadContextBase {
 public:
  explicit ReadContextBase(ModelFormat::Format format = ModelFormat::TEXT);
  ReadContextBase(const ReadContextBase&) = delete;
  ReadContextBase& operator=(const ReadContextBase&) = delete;
  virtual ~ReadContextBase();

  ModelFormat::Format getFormat() const noexcept { return format_; }
  // The keyword reader of a stream, made on first use. A later stream, even one built where
  // a dead one was, gets a reader of its own; a reader whose stream was refilled or cleared
  // after its end starts again.
  ModelInFormat& inFormat(std::istream& is);

 private:
  ModelFormat::Format format_;
  std::vector<StreamFormat<ModelInFormat>> imfs_;
};

class UZ_API WriteContextBase {
 public:
  explicit WriteContextBase(ModelFormat::Format format = ModelFormat::TEXT, bool writeDefaults = false);
  WriteContextBase(const WriteContextBase&) = delete;
  WriteContextBase& operator=(const WriteContextBase&) = delete;
  virtual ~WriteContextBase();

  ModelFormat::Format getFormat() const noexcept { return format_; }
  // Whether values equal to their kind's default are written.
  virtual bool writeDefaultValues() const { return writeDefaults_; }
  // The keyword writer of a stream, made on first use; a later stream, even one built where
  // a dead one was, gets a writer of its own.
  ModelOutFormat& outFormat(std::ostream& os);

 private:
  ModelFormat::Format format_;
  bool writeDefaults_;
  std::vector<StreamFormat<ModelOutFormat>> mofs_;
};

// A reading step: supplies the keyword reader and the context. Without a context the scope
// lends a default one (format TEXT) for its lifetime.
class UZ_API ReadFromScope {
 public:
  ReadFromScope(std::istream* is, ReadContextBase* ctx);
  ReadFromScope(const ReadFromScope&) = delete;
  ReadFromScope& operator=(const ReadFromScope&) = delete;
  ~ReadFromScope();

  // Null only for a null stream.
  ModelInFormat* getImf() const noexcept { return imf_; }
  ReadContextBase* getReadContext() const noexcept { return ctx_; }

 private:
  std::unique_ptr<ReadContextBase> own_;
  ReadContextBase* ctx_;
  ModelInFormat* imf_;
};

class UZ_API WriteToScope {
 public:
  WriteToScope(std::ostream* os, WriteContextBase* ctx);
  WriteToScope(const WriteToScope&) = delete;
  WriteToScope& operator=(const WriteToScope&) = delete;
  ~WriteToScope();

  ModelOutFormat* getMof() const noexcept { return mof_; }
  WriteContextBase* getWriteContext() const noexcept { return ctx_; }

 private:
  std::unique_ptr<WriteContextBase> own_;
  WriteContextBase* ctx_;
  ModelOutFormat* mof_;
};

// Reads one value of T at the stream's position. A value that cannot be decoded fails the
// stream (failbit) and reads as T's default; so does a stream that has failed already.
// Both formats carry a value the same way.
template <class T>
class UZ_API DataInFormat {
 public:
  DataInFormat(std::istream& is, ModelFormat::Format format);
  T& get();

 private:
  std::istream& is_;
  T value_;
};

// Writes one value of T: numbers in the shortest form that reads back exactly, whatever the
// stream's precision.
template <class T>
class UZ_API DataOutFormat {
 public:
  DataOutFormat(std::ostream& os, ModelFormat::Format format);
  void put(const T& value);

 private:
  std::ostream& os_;
};

// The encodings exist for the attribute value types (a missing one fails to link).
#define YV_MODELSTREAM_EXTERN(T, NAME) \
  extern template class UZ_API DataInFormat<T>; \
  extern template class UZ_API DataOutFormat<T>;
YV_ATTR_VALUE_TYPES(YV_MODELSTREAM_EXTERN)
YV_ATTR_EXTRA_VALUE_TYPES(YV_MODELSTREAM_EXTERN)
#undef YV_MODELSTREAM_EXTERN

}  // namespace uZv7m5p1i3199t0
