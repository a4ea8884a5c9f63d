/*
 * Counts the live ObserverInfo objects: the constructor raises an atomic counter, the destructor
 * lowers it and liveCount reads it.
 */
#include "yvbase/observerinfo.h"

#include <atomic>

#include "yvbase/module.h"

namespace YV_1_1 {
namespace {
std::atomic<long> g_liveInfos{0};
}

UZ_IMPLEMENT_CLASS(ObserverInfo, L"ObserverInfo", BaseNode, frameworkModule())

ObserverInfo::ObserverInfo() { g_liveInfos.fetch_add(1); }
ObserverInfo::~ObserverInfo() { g_liveInfos.fetch_sub(1); }
long ObserverInfo::liveCount() { return g_liveInfos.load(); }

}  // namespace YV_1_1
