#pragma once
// The model stream: a readable text format of keyword blocks (docs/model-stream.md).
//
// A block is a sequence of keywords, each followed by its content on the same line, and
// ends with the end-of-block keyword "}". A value keyword's content is one value in the
// encoding of DataOutFormat<T>. Keywords are read by the stream's ModelInFormat; contents
// are read straight from the std::istream by whoever handles the keyword. The read and
// write contexts carry the format and the keyword reader / writer of their stream.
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

 private:
  std::istream& is_;
  String keyword_;
  String propagated_;
  bool started_ = false;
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

class UZ_API ReadContextBase {
 public:
  explicit ReadContextBase(ModelFormat::Format format = ModelFormat::TEXT);
  ReadContextBase(const ReadContextBase&) = delete;
  ReadContextBase& operator=(const ReadContextBase&) = delete;
  virtual ~ReadContextBase();

  ModelFormat::Format getFormat() const noexcept { return format_; }
  // The keyword reader of a stream, made on first use.
  ModelInFormat& inFormat(std::istream& is);

 private:
  ModelFormat::Format format_;
  std::vector<std::unique_ptr<ModelInFormat>> imfs_;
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
  // The keyword writer of a stream, made on first use.
  ModelOutFormat& outFormat(std::ostream& os);

 private:
  ModelFormat::Format format_;
  bool writeDefaults_;
  std::vector<std::unique_ptr<ModelOutFormat>> mofs_;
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
