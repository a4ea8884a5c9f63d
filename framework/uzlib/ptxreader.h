#pragma once
// Scans from PTX files, the ASCII form of structured scans. A file holds one or more scans,
// each: the number of columns, the number of rows (a line each), the scanner's position and
// its three axes (4 lines of 3 numbers), the 4x4 transformation from scan to global
// coordinates (4 lines of 4 numbers, row 3 the translation, the fourth column 0 0 0 1), then columns x rows point
// lines, column by column: "x y z intensity" or "x y z intensity r g b". A point at
// 0 0 0 is a point without return.
//
// The file is read in pieces (never whole), numbers with std::from_chars (no locale). A
// file that does not follow the form (also a coordinate beyond a float's range, or a
// byte-order mark) is refused whole with a message that names its line and what is wrong.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/export.h"
#include "uzlib/pointset.h"
#include "yvbase/string.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0 {

class ModelContext;

struct PtxScan {
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  Vec3d<double> scannerPosition;
  Vec3d<double> axisX, axisY, axisZ;
  Mat4d<double> transformation;
  bool hasColor = false;
  // columns x rows records of 18 bytes, row by row (cell (c, r) at r * columns + c).
  std::unique_ptr<std::uint8_t[]> records;
};

struct PtxResult {
  int code = IoOk;      // IoCode
  std::string message;  // empty on success
  std::vector<PtxScan> scans;
};

class UZ_API PtxReader {
 public:
  // Intensities are given in [0, 1]; they are stored as 0..2047 (2047 the brightest), the
  // range whose eighths are the grey levels 0..255 (intensity >> 3, at most 255), so that
  // every grey level is used. Values outside [0, 1] are clamped.
  static constexpr double IntensityScale = 2047.0;

  static PtxResult read(const std::string& path);
};

// A scan object over a read scan (its records move into the object's point data).
UZ_API SmartPtr<PtSetObject> makeScanObject(PtxScan&& scan, const String& name);

// Reads a PTX file and adds its scans to the context's model, in the folder of scans below
// the root (made when missing), named "<file name> <n>" from 1. The model changes only when
// the whole file was read; the caller holds no model lock (this takes it). Answers an
// IoCode; message gets the reader's message on failure.
UZ_API int importPtx(ModelContext& context, const std::string& path, std::string* message = nullptr);

}  // namespace uZv7m5p1i3199t0
