/*
 * Gives an app task its name and a perform that does nothing unless a derived class overrides it.
 */
#include "yvtask.h"

#include "core/module_globals.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVTask, L"YVTask", BaseNode, theModule())

YVTask::YVTask(const String& name) : name_(name) {}

YVTask::YVTask(const YVTask& other) : BaseNode(other), name_(other.name_) {}

YVTask::~YVTask() = default;

void YVTask::perform() {}

}  // namespace YV_1_1
