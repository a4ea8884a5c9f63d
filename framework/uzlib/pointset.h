#pragma once
// Scans of a workspace: the point data of one structured scan (a grid of columns x rows
// cells, one compact 18-byte record per cell, coordinates relative to the scan), the point
// set over it with the scan's transformation to global coordinates, the scoped point-data
// lock, and the scan object of the model tree (PtSetObject) with its folder.
//
// Cells are stored row by row: the cell (column c, row r) is record r * columns + c. A
// cell whose position is 0, 0, 0 is a point without return; it is stored like any other.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/export.h"
#include "platform/file.h"
#include "uzlib/object.h"
#include "yvbase/basenode.h"
#include "yvbase/uzclass.h"
#include "yvsmartptr.h"
#include "yvvaluetypes.h"

namespace uZv7m5p1i3199t0 {

// I/O codes of the framework's loads, saves and imports (0 is success). None of them is
// one of the benign codes, so failureCode keeps each.
enum IoCode : int {
  IoOk = 0,
  IoFailed = 1,       // a general failure (nothing to reload from, a refused lock)
  IoNotFound = 2,     // the file does not exist or cannot be opened
  IoBadFormat = 3,    // not a file of the expected kind, or a malformed one
  IoTruncated = 4,    // the file ends before what its header announces
  IoDamaged = 5,      // the data does not match its checksum
  IoTooLarge = 6,     // a size from the file that cannot be held
  IoWriteFailed = 7,  // writing or renaming the output failed
  IoNoMemory = 8,     // the points did not fit in memory
};

using ScanRecord = ScanPtColor<Vec3d<float>>;

// The checksum of a scan's records (and of the text of a workspace file): XXH3, 64 bits.
UZ_API std::uint64_t dataChecksum(const void* data, std::size_t bytes) noexcept;
// What a failed load of a scan's records (its IoCode) says about them.
UZ_API const char* loadFailure(int code) noexcept;

// A point from scan to global coordinates: the row vector (x, y, z, 1) times the scan's
// matrix, row 3 holding the translation, summed in this order so that every reader of
// points gives the same bits. The fourth column is not used.
inline Vec3d<double> scanToGlobal(const Mat4d<double>& m, double x, double y, double z) noexcept {
  return {m[12] + z * m[8] + y * m[4] + x * m[0], m[13] + z * m[9] + y * m[5] + x * m[1],
          m[14] + z * m[10] + y * m[6] + x * m[2]};
}

// The points of one scan and their lock. Lock type 1 is shared (readers), type 2 is
// exclusive (loading, unloading). The lock belongs to no thread: a holder may release it
// on another thread than the one that took it.
class UZ_API PointData : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  static constexpr int SharedLock = 1;
  static constexpr int ExclusiveLock = 2;
  static constexpr std::uint64_t NoCell = ~std::uint64_t{0};

  // Where unloaded points are read back from: records at an offset of a file that stays
  // open as long as a scan reads from it (a file saved over it later does not matter), and
  // the checksum they must match. The label names the scan in log lines.
  struct Backing {
    std::shared_ptr<const yvplatform::FileHandle> file;
    std::uint64_t offset = 0;
    std::uint64_t checksum = 0;
    std::string label;
  };

  PointData(std::uint32_t columns, std::uint32_t rows);
  ~PointData() override;

  std::uint32_t getWidth() const noexcept { return columns_; }
  std::uint32_t getHeight() const noexcept { return rows_; }
  // Cells of the grid (columns x rows, in 64 bits); every cell holds one record.
  std::uint64_t getNumPoints() const noexcept { return std::uint64_t{columns_} * rows_; }

  void lock(int type);
  bool tryLock(int type);
  void unlock(int type);

  // Test hook: run at the start of every tryLock, before the lock is looked at (tests
  // unload the points there, between a reader's first look and its lock). Null: none.
  using TryLockHook = std::function<void(PointData& data)>;
  static void setTryLockHook(TryLockHook hook);

  bool isLoaded() const noexcept { return loaded_.load(std::memory_order_acquire); }
  bool isLoading() const noexcept { return loading_.load(std::memory_order_acquire); }
  // Reads the records back from the backing file (count is accepted for the call shape:
  // a scan is always loaded whole). IoOk when loaded already; IoDamaged, with a log line
  // naming the scan, when they do not match their checksum (every failure is logged so,
  // with loadFailure's text). The records then stay until an unload: a reader that loaded
  // them for itself leaves them in memory.
  int load(std::int64_t count);
  // Drops the records; IoFailed (records kept) when there is no backing to reload from.
  // While a lock or a pin is held (also by the caller) they go when the last holder lets
  // go, and a load before that keeps them.
  int unload(int flags);
  // A reader's hold on the records from its first look until it is done (LoadedForRead):
  // loads them for itself when they are not in memory (count as for load) and keeps them
  // there until unpin, as a lock does, without keeping out other lockers. IoOk with the pin
  // held (loadedHere: this call loaded them), or the load's code without it. unpin(true)
  // unloads what the reader loaded, unless a load asked for the records meanwhile.
  int pin(std::int64_t count, bool& loadedHere);
  void unpin(bool unload);

  // Takes records made elsewhere (an import): getNumPoints() * 18 bytes, row by row.
  void adopt(std::unique_ptr<std::uint8_t[]> records);
  void setBacking(Backing backing);
  Backing getBacking() const;

  // The raw records while loaded (null otherwise); read them under a lock of type 1.
  const std::uint8_t* bytes() const noexcept { return records_.get(); }
  // The record of a cell, read in place; the caller holds a lock and checked the range.
  ScanRecord cell(std::uint32_t row, std::uint32_t column) const noexcept;
  ScanRecord at(std::uint64_t index) const noexcept;

 private:
  int readBack(const Backing& backing, std::unique_ptr<std::uint8_t[]>& out) const;
  // Reads the records in under the exclusive lock unless they are loaded; keep: they were
  // asked for by a load, not by a reader for itself.
  int readIn(bool keep);
  // The records of an unload that waited, once no lock or pin holds them (else null);
  // the caller holds lock_ and frees them after it.
  std::unique_ptr<std::uint8_t[]> takeDueUnload();

  const std::uint32_t columns_;
  const std::uint32_t rows_;
  std::unique_ptr<std::uint8_t[]> records_;
  std::atomic<bool> loaded_{false};
  std::atomic<bool> loading_{false};
  mutable std::mutex lock_;
  std::condition_variable released_;
  int readers_ = 0;
  int pins_ = 0;
  bool writer_ = false;
  bool unloadPending_ = false;
  bool kept_ = false;  // loaded by a load, not only by readers for themselves
  Backing backing_;
};

// A reader's use of a scan's points: loads them when they are not in memory and keeps them
// there while it lives (an unload by someone else waits for it, also before the reader's own
// lock); when it loaded them, it unloads them again as it goes (once the reader's lock and
// every other holder let go), unless a load asked for them meanwhile. Points that were
// loaded stay loaded.
class LoadedForRead {
 public:
  explicit LoadedForRead(PointData& data, std::int64_t count = -1) : data_(data), code_(data.pin(count, loadedHere_)) {}
  LoadedForRead(const LoadedForRead&) = delete;
  LoadedForRead& operator=(const LoadedForRead&) = delete;
  ~LoadedForRead() {
    if (code_ == IoOk) data_.unpin(loadedHere_);
  }
  // The load's IoCode (IoOk also when nothing had to be loaded).
  int code() const noexcept { return code_; }

 private:
  PointData& data_;
  bool loadedHere_ = false;
  int code_;
};

// One scan's grid and its transformation from scan to global coordinates (row-vector
// convention: a point p becomes p * M, row 3 holding the translation).
class UZ_API PointSet : public BaseNode {
  UZ_DECLARE_CLASS()
 public:
  PointSet(std::uint32_t columns, std::uint32_t rows, const Mat4d<double>& transformation);
  ~PointSet() override;

  std::uint32_t getNumCols() const noexcept { return data_->getWidth(); }
  std::uint32_t getNumRows() const noexcept { return data_->getHeight(); }
  std::uint64_t getNumPoints() const noexcept { return data_->getNumPoints(); }
  const SmartPtr<PointData>& getDataObject() const noexcept { return data_; }
  PointData& getPointData() const noexcept { return *data_; }

  // The index of the cell's point; PointData::NoCell outside the grid.
  std::uint64_t getCellIndex(int column, int row) const noexcept;
  // Copies the point with that index; false when the data is not loaded or the index is
  // out of range. The caller holds a lock of type 1.
  bool readPoint(std::uint64_t index, ScanRecord& out) const noexcept;

  const Mat4d<double>& getTransformation() const noexcept { return transformation_; }
  // Changed only under the model lock, with no reader of the point data.
  void setTransformation(const Mat4d<double>& m) noexcept { transformation_ = m; }

  // How many points a load asks for by default (all of them).
  static std::int64_t getDefaultNumLoadPoints() noexcept { return -1; }

 private:
  SmartPtr<PointData> data_;
  Mat4d<double> transformation_;
};

// Scoped lock on a scan's point data. Mode 0 waits; mode 1 tries once and throws
// std::runtime_error when the lock is not free; mode 2 tries, then waits up to the
// timeout and throws when that fails too. Without point data it does nothing.
class PtDataAccessLock {
 public:
  PtDataAccessLock(PointData* data, int type, int mode, double timeoutSeconds = 5.0)
      : data_(data), type_(type), mode_(mode), timeout_(timeoutSeconds) {
    if (data_ == nullptr) return;
    if (mode_ == 0) {
      data_->lock(type_);
    } else if (!data_->tryLock(type_) && (mode_ != 2 || !tryLockTimeout())) {
      throw std::runtime_error("point data is locked");
    }
    locked_ = true;
  }
  PtDataAccessLock(const PtDataAccessLock&) = delete;
  PtDataAccessLock& operator=(const PtDataAccessLock&) = delete;
  ~PtDataAccessLock() { release(); }

  void release() noexcept {
    if (locked_) data_->unlock(type_);
    locked_ = false;
  }
  bool isLocked() const noexcept { return locked_; }

 private:
  UZ_API bool tryLockTimeout();

  PointData* data_;
  int type_;
  int mode_;
  bool locked_ = false;
  double timeout_;
};

// A scan in the model tree. Besides the name and id of every object it carries the
// scanner's position and axes as the scan file gave them.
class UZ_API PtSetObject : public Object {
  UZ_DECLARE_CLASS()
 public:
  enum : unsigned {
    ScannerPositionToken = Object::FirstFreeToken,
    ScannerAxisXToken,
    ScannerAxisYToken,
    ScannerAxisZToken,
  };

  explicit PtSetObject(CreateType type = CreateNew, const PtSetObject* source = nullptr);
  ~PtSetObject() override;

  // Null for a scan without point set.
  SmartPtr<PointSet> getPointSet() const;
  void setPointSet(SmartPtr<PointSet> pointSet);

  bool isDataLoaded() const;
  bool isLoading() const;
  // Loads the point data (IoOk when there is nothing to load); count as for PointData.
  int load(std::int64_t count);
  int unload(int flags);

  // The point set's transformation (identity without one).
  const Mat4d<double>& calcTrafoTo(const Object* target) const override;

 private:
  SmartPtr<PointSet> pointSet_;
};

// The folder of the model tree that holds the scans.
class UZ_API PtSetFolder : public Object {
  UZ_DECLARE_CLASS()
 public:
  explicit PtSetFolder(CreateType type = CreateNew, const PtSetFolder* source = nullptr);
  ~PtSetFolder() override;
};

}  // namespace uZv7m5p1i3199t0
