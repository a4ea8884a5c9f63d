/*
 * Keeps a scan's points in memory while they are wanted, reads them back from a backing file under
 * a checksum, and drops them again. A reader pins the data, which loads it if needed, then takes
 * the shared lock and reads records. One mutex guards the lock's counters, the pins and the unload
 * flags, and is not held during file reading; the exclusive lock covers that. An unload that meets
 * a holder is only marked, and a later unlock or unpin carries it out. The scan objects of the
 * model tree forward to this data through their point set.
 */
#include "uzlib/pointset.h"

#include <xxhash.h>

#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "attributes/attr.h"
#include "platform/file.h"
#include "uzlib/lockedvalue.h"
#include "uzlib/models.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

std::uint64_t dataChecksum(const void* data, std::size_t bytes) noexcept { return XXH3_64bits(data, bytes); }

const char* loadFailure(int code) noexcept {
  switch (code) {
    case IoNoMemory: return "not enough memory for the points";
    case IoDamaged: return "the points do not match their checksum (damaged)";
    case IoTruncated: return "the point file ends before the points";
    default: return "cannot read the points";
  }
}

UZ_IMPLEMENT_CLASS(PointData, L"PointData", BaseNode, frameworkModule())

PointData::PointData(std::uint32_t columns, std::uint32_t rows) : columns_(columns), rows_(rows) {}

PointData::~PointData() = default;

// Waits on the counters, not on the mutex itself, so the lock outlives this call and may be
// released by another thread. New readers still enter while a writer waits. The lock is not
// recursive: a shared holder that asks for the exclusive one waits for its own release.
void PointData::lock(int type) {
  std::unique_lock<std::mutex> guard(lock_);
  if (type == ExclusiveLock) {
    released_.wait(guard, [&] { return !writer_ && readers_ == 0; });
    writer_ = true;
  } else {
    released_.wait(guard, [&] { return !writer_; });
    ++readers_;
  }
}

namespace {
constinit std::atomic<bool> g_tryLockHooked{false};
LockedValue<PointData::TryLockHook>& tryLockHook() {
  static auto* hook = new LockedValue<PointData::TryLockHook>();
  return *hook;
}
}  // namespace

void PointData::setTryLockHook(TryLockHook hook) {
  // The flag is raised before the hook is stored, so a tryLock in between may fetch an empty hook;
  // it tests the hook before calling it.
  g_tryLockHooked.store(static_cast<bool>(hook), std::memory_order_release);
  tryLockHook().set(std::move(hook));
}

bool PointData::tryLock(int type) {
  if (g_tryLockHooked.load(std::memory_order_acquire))
    if (const TryLockHook hook = tryLockHook().get()) hook(*this);
  std::lock_guard<std::mutex> guard(lock_);
  // A shared request fails only on a writer, an exclusive one also on readers: with two readers
  // inside, type 1 succeeds and type 2 returns false.
  if (writer_ || (type == ExclusiveLock && readers_ > 0)) return false;
  if (type == ExclusiveLock) {
    writer_ = true;
  } else {
    ++readers_;
  }
  return true;
}

void PointData::unlock(int type) {
  std::unique_ptr<std::uint8_t[]> freed;  // let go of after the mutex
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (type == ExclusiveLock) {
      writer_ = false;
    } else if (readers_ > 0) {
      --readers_;
    }
    freed = takeDueUnload();
  }
  // Readers and writers wait on the same condition variable with different predicates, so all must
  // wake and check their own.
  released_.notify_all();
}

// Moves the records out instead of freeing them, so the caller can release a large block after the
// mutex. The pending flag is cleared here, so one unload request takes effect once.
std::unique_ptr<std::uint8_t[]> PointData::takeDueUnload() {
  if (!unloadPending_ || readers_ > 0 || writer_ || pins_ > 0) return nullptr;
  unloadPending_ = false;
  loaded_.store(false, std::memory_order_release);
  return std::move(records_);
}

// Fills out only when every check has passed; on failure the caller's pointer is untouched. A grid
// of 100 x 50 cells needs 5000 * 18 = 90000 bytes: a read that delivers 89999 gives IoTruncated, a
// full one with a different checksum IoDamaged.
int PointData::readBack(const Backing& backing, std::unique_ptr<std::uint8_t[]>& out) const {
  if (!backing.file) return IoFailed;  // nothing to read back from
  const std::uint64_t bytes = getNumPoints() * ScanRecord::Bytes;
  std::unique_ptr<std::uint8_t[]> records(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]);
  if (!records) return IoNoMemory;
  std::size_t got = 0;
  if (!backing.file->readAt(backing.offset, records.get(), bytes, &got)) return IoFailed;
  if (got < bytes) return IoTruncated;
  if (dataChecksum(records.get(), bytes) != backing.checksum) return IoDamaged;
  out = std::move(records);
  return IoOk;
}

int PointData::load(std::int64_t) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    unloadPending_ = false;  // still in memory: keep it
    if (isLoaded()) {
      kept_ = true;
      return IoOk;
    }
  }
  return readIn(true);
}

// Checks isLoaded again under the exclusive lock, because another thread may have loaded the
// records while this one waited; then nothing is read and the code is IoOk.
int PointData::readIn(bool keep) {
  lock(ExclusiveLock);
  int code = IoOk;
  std::string label;
  if (!isLoaded()) {
    loading_.store(true, std::memory_order_release);
    // The copy shares ownership of the file, so a setBacking during the read cannot close it.
    const Backing backing = getBacking();
    std::unique_ptr<std::uint8_t[]> records;
    code = readBack(backing, records);
    if (code == IoOk) {
      records_ = std::move(records);
      // Set after the pointer is in place: a thread that sees the flag also sees the records.
      loaded_.store(true, std::memory_order_release);
    }
    label = backing.label;
    loading_.store(false, std::memory_order_release);
  }
  if (keep && code == IoOk) {
    std::lock_guard<std::mutex> guard(lock_);
    kept_ = true;
  }
  unlock(ExclusiveLock);
  // Logged without the lock: the log's sink is the host's code.
  if (code != IoOk)
    Models::instance()->appendLogMsgExt(String::fromUTF8(label + ": " + loadFailure(code)), Models::kLogLevelInfo,
                                        "pointset", __LINE__, nullptr);
  return code;
}

int PointData::unload(int) {
  std::unique_ptr<std::uint8_t[]> freed;  // let go of after the mutex
  std::lock_guard<std::mutex> guard(lock_);
  // Withdraws the wish of an earlier load even when the records must stay for now, so a later
  // unpin(true) may drop them.
  kept_ = false;
  if (!isLoaded()) return IoOk;
  if (!backing_.file) return IoFailed;  // the only copy of the points: keep them
  if (writer_ || readers_ > 0 || pins_ > 0) {
    // A holder still reads them (also the caller itself, as an iterator that moves on does):
    // they go when the last holder lets go.
    unloadPending_ = true;
    return IoOk;
  }
  freed = std::move(records_);
  loaded_.store(false, std::memory_order_release);
  return IoOk;
}

// The pin is counted before the first look, so records found loaded cannot vanish before the
// caller locks them. It also holds them when readIn releases its exclusive lock. A failed load
// gives the pin back.
int PointData::pin(std::int64_t, bool& loadedHere) {
  loadedHere = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++pins_;  // from here no unload frees what is loaded
    if (isLoaded()) return IoOk;
  }
  const int code = readIn(false);
  if (code != IoOk) {
    unpin(false);
    return code;
  }
  loadedHere = true;
  return IoOk;
}

// If reader A loaded the records and B pinned them too, A's unpin(true) only marks the unload; B's
// unpin(false) brings the count to 0 and frees them.
void PointData::unpin(bool unload) {
  std::unique_ptr<std::uint8_t[]> freed;  // let go of after the mutex
  std::lock_guard<std::mutex> guard(lock_);
  --pins_;
  // What the reader loaded for itself goes again, unless a load asked for it meanwhile.
  if (unload && !kept_ && isLoaded() && backing_.file) unloadPending_ = true;
  freed = takeDueUnload();
}

void PointData::adopt(std::unique_ptr<std::uint8_t[]> records) {
  lock(ExclusiveLock);
  records_ = std::move(records);
  loaded_.store(records_ != nullptr, std::memory_order_release);
  unlock(ExclusiveLock);
}

void PointData::setBacking(Backing backing) {
  std::lock_guard<std::mutex> guard(lock_);
  backing_ = std::move(backing);
}

PointData::Backing PointData::getBacking() const {
  std::lock_guard<std::mutex> guard(lock_);
  return backing_;
}

ScanRecord PointData::cell(std::uint32_t row, std::uint32_t column) const noexcept {
  return at(std::uint64_t{row} * columns_ + column);
}

// Copies the bytes because records are packed 18 bytes apart and need not be aligned for their
// floats: index 5 starts at byte 90. There is no range check.
ScanRecord PointData::at(std::uint64_t index) const noexcept {
  ScanRecord r;
  std::memcpy(r.data(), records_.get() + index * ScanRecord::Bytes, ScanRecord::Bytes);
  return r;
}

UZ_IMPLEMENT_CLASS(PointSet, L"PointSet", BaseNode, frameworkModule())

PointSet::PointSet(std::uint32_t columns, std::uint32_t rows, const Mat4d<double>& transformation)
    : data_(new PointData(columns, rows)), transformation_(transformation) {}

PointSet::~PointSet() = default;

// Negative values are rejected before the casts, which would turn them into large unsigned
// numbers. With 10 columns, column 3 of row 2 gives 2 * 10 + 3 = 23.
std::uint64_t PointSet::getCellIndex(int column, int row) const noexcept {
  if (column < 0 || row < 0 || static_cast<std::uint32_t>(column) >= getNumCols() ||
      static_cast<std::uint32_t>(row) >= getNumRows())
    return PointData::NoCell;
  return std::uint64_t(static_cast<std::uint32_t>(row)) * getNumCols() + static_cast<std::uint32_t>(column);
}

bool PointSet::readPoint(std::uint64_t index, ScanRecord& out) const noexcept {
  if (!data_->isLoaded() || index >= data_->getNumPoints()) return false;
  out = data_->at(index);
  return true;
}

// Polls every 5 ms instead of queueing, so a lock that is free only briefly between two tries can
// be missed. A timeout of 0 or less returns false without a try.
bool PtDataAccessLock::tryLockTimeout() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_);
  while (std::chrono::steady_clock::now() < until) {
    if (data_->tryLock(type_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Made by the class factory too (an app creates scans by type name).
UZ_IMPLEMENT_CLASS_EX(PtSetObject, L"PtSetObject", Object::Class(), frameworkModule(), new PtSetObject())

PtSetObject::PtSetObject(CreateType type, const PtSetObject* source) : Object(type, source) {
  declareAttributeAt(ScannerPositionToken, L"scannerPosition", new Attr<Vec3d<double>>(CreateNew, nullptr));
  declareAttributeAt(ScannerAxisXToken, L"scannerAxisX", new Attr<Vec3d<double>>(CreateNew, nullptr));
  declareAttributeAt(ScannerAxisYToken, L"scannerAxisY", new Attr<Vec3d<double>>(CreateNew, nullptr));
  declareAttributeAt(ScannerAxisZToken, L"scannerAxisZ", new Attr<Vec3d<double>>(CreateNew, nullptr));
}

PtSetObject::~PtSetObject() = default;

SmartPtr<PointSet> PtSetObject::getPointSet() const { return pointSet_; }

void PtSetObject::setPointSet(SmartPtr<PointSet> pointSet) { pointSet_ = std::move(pointSet); }

bool PtSetObject::isDataLoaded() const { return pointSet_ && pointSet_->getPointData().isLoaded(); }

bool PtSetObject::isLoading() const { return pointSet_ && pointSet_->getPointData().isLoading(); }

int PtSetObject::load(std::int64_t count) { return pointSet_ ? pointSet_->getPointData().load(count) : IoOk; }

int PtSetObject::unload(int flags) { return pointSet_ ? pointSet_->getPointData().unload(flags) : IoOk; }

// With a point set the target is ignored: the result is the scan's transformation to global
// coordinates.
const Mat4d<double>& PtSetObject::calcTrafoTo(const Object* target) const {
  return pointSet_ ? pointSet_->getTransformation() : Object::calcTrafoTo(target);
}

UZ_IMPLEMENT_CLASS_EX(PtSetFolder, L"PtSetFolder", Object::Class(), frameworkModule(), new PtSetFolder())

PtSetFolder::PtSetFolder(CreateType type, const PtSetFolder* source) : Object(type, source) {}

PtSetFolder::~PtSetFolder() = default;

}  // namespace uZv7m5p1i3199t0
