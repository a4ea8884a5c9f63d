/*
 * Sets up a work-queue thread that does not end when its queue runs empty.
 */
#include "uzlib/mainloopthread.h"

#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

UZ_IMPLEMENT_CLASS(MainLoopThread, L"MainLoopThread", ThreadBase, frameworkModule())

MainLoopThread::MainLoopThread() : WorkQueueThread(false) {}

MainLoopThread::~MainLoopThread() = default;

}  // namespace uZv7m5p1i3199t0
