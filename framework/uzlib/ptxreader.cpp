/*
 * Turns a text file of gridded scans into scan objects in the model. importPtx calls
 * PtxReader::read, where a Parser pulls lines from a LineReader, parses them into numbers and
 * fills a PtxScan with the header values and packed point records. makeScanObject then hands those
 * records to a PtSetObject. The first failure is kept in the Parser as a code and a message, stops
 * the reading and empties the result. The model lock is taken only once the reading is done and
 * the objects are built.
 */
#include "uzlib/ptxreader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "attributes/attr.h"
#include "platform/file.h"
#include "platform/utf8.h"
#include "uzlib/allocmain.h"
#include "uzlib/attrstrings.h"
#include "uzlib/modelcontext.h"
#include "uzlib/object.h"
#include "uzlib/progressbar.h"

namespace uZv7m5p1i3199t0 {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;  // also the longest line accepted
// The shortest point line, "0 0 0 0\n": a header that claims more cells than the rest of
// the file can hold at this size is refused before anything is allocated.
constexpr std::uint64_t kShortestPointLine = 8;

// Lines of a file, read in pieces through a fixed buffer.
class LineReader {
 public:
  // progress, when given, follows the bytes read.
  LineReader(yvplatform::FileHandle& file, ProgressBar* progress)
      : file_(file), progress_(progress), buffer_(new char[kBufferBytes]) {}

  // The next line without its end (\n or \r\n); false at the end of the file or on an
  // error (error() tells).
  bool next(std::string_view& line) {
    // Looks for a line end in the unread bytes [pos_, end_) and refills until one turns up. The
    // line handed out is a view into the buffer, so it holds only until the next call, which may
    // move or overwrite those bytes.
    for (;;) {
      const char* begin = buffer_.get() + pos_;
      const char* nl = static_cast<const char*>(std::memchr(begin, '\n', end_ - pos_));
      // At the end of the file, bytes left without a line end still form a last line.
      if (nl != nullptr || (eof_ && pos_ < end_)) {
        const std::size_t len = nl ? static_cast<std::size_t>(nl - begin) : end_ - pos_;
        line = std::string_view(begin, len);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Counts the line end too, so consumed_ is the file offset just after this line. It trails
        // read_, which also includes bytes that are buffered but not yet handed out.
        consumed_ += len + (nl ? 1 : 0);
        pos_ += len + (nl ? 1 : 0);
        ++lineNo_;
        return true;
      }
      if (eof_) return false;
      if (!fill()) return false;
    }
  }
  std::uint64_t lineNo() const noexcept { return lineNo_; }
  std::uint64_t consumed() const noexcept { return consumed_; }
  bool tooLong() const noexcept { return tooLong_; }
  bool failed() const noexcept { return failed_; }

 private:
  bool fill() {
    // The unread start of a line moves to the front of the buffer, which frees the rest for the
    // next read.
    if (pos_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    // Reached only when no line end was found, so a buffer still full after the move holds one
    // unfinished line of 1048576 bytes.
    if (end_ == kBufferBytes) {
      tooLong_ = true;
      return false;
    }
    std::size_t got = 0;
    if (!file_.read(buffer_.get() + end_, kBufferBytes - end_, &got)) {
      failed_ = true;
      return false;
    }
    // A read of 0 bytes marks the end but still answers true, so that next() goes round once more
    // and hands out what is left.
    if (got == 0) eof_ = true;
    end_ += got;
    read_ += got;
    if (progress_) progress_->setPosition(read_);
    return true;
  }

  yvplatform::FileHandle& file_;
  ProgressBar* progress_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false, tooLong_ = false, failed_ = false;
  std::uint64_t lineNo_ = 0, consumed_ = 0, read_ = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The numbers of a line: how many tokens it has (all of them, also past max), the first max
// of them in out, and why the line is no line of numbers (empty when it is one).
struct Numbers {
  int count = 0;
  std::string problem;
};

// Cut to 40 characters, so that a huge token does not swell the message.
std::string quoted(std::string_view token) { return "\"" + std::string(token.substr(0, 40)) + "\""; }

// Why a token is no finite number; empty when it is one (then in v).
std::string parseNumber(std::string_view token, double& v) {
  const char* first = token.data();
  const char* last = first + token.size();
  // from_chars takes no '+'; one is skipped, but never in front of a second sign.
  if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec == std::errc::result_out_of_range) return "a number out of range (" + quoted(token) + ")";
  // A number must use up the whole token: "1.5x" parses as 1.5 but leaves ptr at the x, and is
  // refused.
  if (ec != std::errc() || ptr != last) {
    if (token.find(',') != std::string_view::npos)
      return "a comma in a number (" + quoted(token) + "): numbers take a decimal point";
    return quoted(token) + " is not a number";
  }
  // from_chars accepts "inf" and "nan" as numbers, so they have to be turned away here.
  if (!std::isfinite(v)) return "a number that is not finite (" + quoted(token) + ")";
  return {};
}

// Splits at blanks and parses token by token. It stops at the first bad one and then answers the
// count of good ones before it; out holds values only up to the smaller of count and max.
Numbers parseNumbers(std::string_view line, double* out, int max) {
  Numbers result;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::size_t j = i;
    while (j < line.size() && !isBlank(line[j])) ++j;
    double v = 0;
    std::string problem = parseNumber(line.substr(i, j - i), v);
    if (!problem.empty()) return {result.count, std::move(problem)};
    // Tokens past max are still parsed and counted, so the caller can tell a line with too many
    // numbers from one that fits.
    if (result.count < max) out[result.count] = v;
    ++result.count;
    i = j;
  }
  return result;
}

// "expected 4 numbers (what), found 3", or what was wrong with one of them.
std::string expected(const std::string& want, const char* what, const Numbers& got) {
  std::string text = "expected " + want + " numbers (" + what + ")";
  return got.problem.empty() ? text + ", found " + std::to_string(got.count) : text + ": " + got.problem;
}

class Parser {
 public:
  Parser(yvplatform::FileHandle& file, std::uint64_t fileBytes, const std::string& path, ProgressBar* progress)
      : in_(file, progress), fileBytes_(fileBytes), path_(path) {}

  PtxResult run() {
    PtxResult result;
    std::string_view line;
    for (;;) {
      // Blank lines between scans and at the end are allowed.
      bool more = false;
      while (in_.next(line)) {
        if (line.find_first_not_of(" \t") != std::string_view::npos) {
          more = true;
          break;
        }
      }
      // No further line means either the end of the file or a reader error; the check after the
      // loop tells them apart.
      if (!more) break;
      // Only the first line can carry the mark. Without this check it would be reported as a bad
      // number of columns.
      if (in_.lineNo() == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") {
        fail(IoBadFormat, "the file starts with a byte-order mark (the form is plain ASCII)");
        break;
      }
      PtxScan scan;
      if (!readScan(line, scan)) break;
      result.scans.push_back(std::move(scan));
    }
    // Catches a reader error met while skipping blank lines. One met inside a scan was already
    // recorded by need().
    if (code_ == IoOk && (in_.tooLong() || in_.failed()))
      fail(in_.tooLong() ? IoBadFormat : IoFailed, in_.tooLong() ? "line too long" : "read error");
    if (code_ == IoOk && result.scans.empty()) fail(IoBadFormat, "no scan in the file");
    if (code_ != IoOk) {
      // Scans completed before the failing one are dropped as well, so a caller gets the whole
      // file or nothing.
      result.scans.clear();
      result.code = code_;
      result.message = message_;
    }
    return result;
  }

 private:
  // Keeps the first failure and ignores later ones. It answers false so that callers can return it
  // directly. The line named is the last one handed out, which for a truncated file is its last
  // line.
  bool fail(int code, const std::string& what) {
    if (code_ == IoOk) {
      code_ = code;
      message_ = path_ + ": line " + std::to_string(in_.lineNo()) + ": " + what;
    }
    return false;
  }

  // The next line, or a failure naming what was expected.
  bool need(std::string_view& line, const char* what) {
    if (in_.next(line)) return true;
    if (in_.tooLong()) return fail(IoBadFormat, "line too long");
    if (in_.failed()) return fail(IoFailed, "read error");
    return fail(IoTruncated, std::string("file ends before ") + what);
  }

  bool count(std::string_view line, std::uint32_t& out, const char* what) {
    double v[1];
    const Numbers n = parseNumbers(line, v, 1);
    if (!n.problem.empty()) return fail(IoBadFormat, std::string("expected the number of ") + what + ": " + n.problem);
    // The count is tested first, because v[0] is set only if there was a token. The range must be
    // checked before the cast, as converting a double outside the range of the integer type is
    // undefined. "3.0" passes and "3.5" does not.
    if (n.count != 1 || v[0] != std::floor(v[0]) || v[0] < 0 || v[0] > 4294967295.0)
      return fail(IoBadFormat, std::string("expected the number of ") + what);
    out = static_cast<std::uint32_t>(v[0]);
    // With zero refused, a scan has at least one point line, and that line decides whether it has
    // colour.
    if (out == 0) return fail(IoBadFormat, std::string("a scan of 0 ") + what);
    return true;
  }

  bool numbers(double* out, int want, const char* what) {
    std::string_view line;
    if (!need(line, what)) return false;
    const Numbers n = parseNumbers(line, out, want);
    if (!n.problem.empty() || n.count != want) return fail(IoBadFormat, expected(std::to_string(want), what, n));
    return true;
  }

  // Reads in the order of the file. The line with the columns was already taken by run() in its
  // search for a non-blank line, so it comes in as an argument.
  bool readScan(std::string_view first, PtxScan& scan) {
    std::string_view line;
    if (!count(first, scan.columns, "columns")) return false;
    if (!need(line, "the number of rows") || !count(line, scan.rows, "rows")) return false;
    double v[4];
    Vec3d<double>* header[4] = {&scan.scannerPosition, &scan.axisX, &scan.axisY, &scan.axisZ};
    for (Vec3d<double>* h : header) {
      if (!numbers(v, 3, "scanner position and axes")) return false;
      *h = {v[0], v[1], v[2]};
    }
    for (unsigned r = 0; r < 4; ++r) {
      if (!numbers(v, 4, "transformation")) return false;
      for (unsigned c = 0; c < 4; ++c) scan.transformation(r, c) = v[c];
    }
    // Row vectors: the translation is row 3. A transposed matrix has it in column 3, where
    // it would be lost without a sign.
    const Mat4d<double>& m = scan.transformation;
    if (m(0, 3) != 0 || m(1, 3) != 0 || m(2, 3) != 0 || m(3, 3) != 1)
      return fail(IoBadFormat, "a transformation whose fourth column is not 0 0 0 1 (transposed?)");
    // Sizes from the file are checked before anything is allocated from them.
    const std::uint64_t cells = std::uint64_t{scan.columns} * scan.rows;
    // Measured from the lines handed out, not from the bytes buffered, since buffered points are
    // still to be parsed. The comparison keeps the unsigned subtraction from wrapping.
    const std::uint64_t left = fileBytes_ > in_.consumed() ? fileBytes_ - in_.consumed() : 0;
    // Divides instead of multiplying, because cells * 8 could overflow. A header of 1000 x 1000
    // needs 8000000 bytes after it to pass.
    if (cells > left / kShortestPointLine)
      return fail(IoTruncated, "the header claims " + std::to_string(cells) + " points, more than the file holds");
    // Cannot overflow for a real file size: cells is at most an eighth of the bytes left, so 18
    // bytes per record come to about 2.25 times that.
    const std::uint64_t bytes = cells * ScanRecord::Bytes;
    // The nothrow form gives null instead of an exception, so lack of memory becomes an ordinary
    // failure. The bytes start uninitialised; readPoints writes all cells before it answers true.
    scan.records.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (!scan.records) return fail(IoNoMemory, "not enough memory for the points");
    return readPoints(scan, cells);
  }

  bool readPoints(PtxScan& scan, std::uint64_t cells) {
    std::string_view line;
    double v[8];
    int width = 0;
    // One record is reused for all points, so position, normal and colour group are set anew on
    // each pass.
    ScanRecord record;
    for (std::uint64_t k = 0; k < cells; ++k) {
      if (!need(line, "the last point")) return false;
      const Numbers n = parseNumbers(line, v, 7);
      // The first point line fixes the width for the whole scan; a later line of the other form is
      // refused below.
      if (width == 0 && n.problem.empty() && (n.count == 4 || n.count == 7)) {
        width = n.count;
        scan.hasColor = n.count == 7;
      }
      // A first line of neither form (a blank one too) fixes no width: refused, not read.
      if (width == 0) return fail(IoBadFormat, expected("4 or 7", "a point", n));
      if (!n.problem.empty() || n.count != width)
        return fail(IoBadFormat, expected(std::to_string(width), "a point, as the scan's first", n));
      // Stored as floats: a coordinate past their range has no float to become.
      for (int c = 0; c < 3; ++c)
        if (std::fabs(v[c]) > std::numeric_limits<float>::max())
          return fail(IoBadFormat, "a coordinate beyond the range of a 32-bit float");
      record.setPosition({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
      record.setNormal(PackedNormal(0));
      if (scan.hasColor) {
        for (int c = 4; c < 7; ++c)
          if (v[c] < 0 || v[c] > 255) return fail(IoBadFormat, "a colour outside 0..255");
        // The range check comes first because a value outside 0..255 would not fit the byte.
        // Fractions are rounded, so 127.6 becomes 128. The intensity in v[3] is not stored for a
        // coloured point.
        record.setColorGroup({static_cast<std::uint8_t>(std::lround(v[4])),
                              static_cast<std::uint8_t>(std::lround(v[5])),
                              static_cast<std::uint8_t>(std::lround(v[6])), ScanRecord::ColorFlag});
      } else {
        record.setColorGroup({0, 0, 0, 0});
        // An intensity of 0.5 gives 1023.5, which is rounded to 1024, grey level 1024 >> 3 = 128.
        const double i = std::clamp(v[3], 0.0, 1.0) * PtxReader::IntensityScale;
        record.setIntensity(static_cast<std::uint16_t>(std::lround(i)));
      }
      // Column by column in the file, row by row in memory.
      const std::uint64_t column = k / scan.rows, row = k % scan.rows;
      // With 3 columns and 2 rows, the point k = 3 is column 1, row 1. It goes to cell 1 * 3 + 1 =
      // 4, which starts at byte 72.
      std::memcpy(scan.records.get() + (row * scan.columns + column) * ScanRecord::Bytes, record.data(),
                  ScanRecord::Bytes);
    }
    return true;
  }

  LineReader in_;
  std::uint64_t fileBytes_;
  // A reference, so the path must outlive the parser; read() runs the parser within a single
  // statement.
  const std::string& path_;
  int code_ = IoOk;
  std::string message_;
};

// "/data/hall.ptx" gives "hall.ptx"; a path without a slash is taken whole.
String fileNameOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return yvplatform::fromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

void setVec(Object& o, unsigned token, const Vec3d<double>& v) {
  // The cast gives null when the attribute is absent or of another type, and the object is then
  // left as it is.
  if (auto* a = dynamic_cast<Attr<Vec3d<double>>*>(o.getAttribute(token))) a->setValue(v, nullptr, nullptr);
}

}  // namespace

PtxResult PtxReader::read(const std::string& path) {
  PtxResult result;
  std::unique_ptr<yvplatform::FileHandle> file = yvplatform::FileHandle::openForRead(path);
  std::uint64_t size = 0;
  // The size is needed up front, both for the progress bar and to judge what a header claims.
  if (!file || !file->isOpen() || !file->isRegularFile() || !file->size(&size)) {
    result.code = IoNotFound;
    result.message = path + ": cannot open the file";
    return result;
  }
  ProgressBar progress(String(L"Reading ") + fileNameOf(path), size, ProgressBar::Unit::Bytes);
  return Parser(*file, size, path, &progress).run();
}

SmartPtr<PtSetObject> makeScanObject(PtxScan&& scan, const String& name) {
  SmartPtr<PtSetObject> object(new PtSetObject());
  object->setName(name);
  setVec(*object, PtSetObject::ScannerPositionToken, scan.scannerPosition);
  setVec(*object, PtSetObject::ScannerAxisXToken, scan.axisX);
  setVec(*object, PtSetObject::ScannerAxisYToken, scan.axisY);
  setVec(*object, PtSetObject::ScannerAxisZToken, scan.axisZ);
  SmartPtr<PointSet> set(new PointSet(scan.columns, scan.rows, scan.transformation));
  // The buffer must match the grid of the set built above, columns x rows records, which readScan
  // allocated from the same two numbers.
  set->getPointData().adopt(std::move(scan.records));
  object->setPointSet(std::move(set));
  return object;
}

int importPtx(ModelContext& context, const std::string& path, std::string* message) {
  PtxResult read = PtxReader::read(path);
  if (read.code != IoOk) {
    if (message) *message = read.message;
    return read.code;
  }
  const String base = fileNameOf(path);
  std::vector<SmartPtr<PtSetObject>> objects;
  // Objects are built before the lock below, so that others are not kept from the model meanwhile.
  for (std::size_t i = 0; i < read.scans.size(); ++i)
    objects.push_back(makeScanObject(std::move(read.scans[i]), base + L" " + std::to_wstring(i + 1)));

  // Held until the return, so that finding or making the folder and filling it are one step for
  // others who take this lock.
  AllocMain lock(true, &context);
  SmartPtr<RootObject> root = context.root();
  if (!root) return IoFailed;
  SmartPtr<Object> folder;
  // Takes the first folder of scans among the root's direct children and stops there.
  for (std::size_t i = 0; i < root->getNumChildren() && !folder; ++i)
    if (root->getChild(i)->getClassType()->isDerivedFrom(PtSetFolder::Class()))
      folder = SmartPtr<Object>(root->getChild(i));
  if (!folder) {
    folder = SmartPtr<Object>(new PtSetFolder());
    folder->setName(L"Scans");
    root->addChild(folder);
  }
  for (auto& object : objects) folder->addChild(SmartPtr<Object>(object.get()));
  return IoOk;
}

}  // namespace uZv7m5p1i3199t0
