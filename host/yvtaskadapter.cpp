/*
 * Lets the framework run an app's task: run calls perform on the YVTask held here and records
 * success. Duplicates share that task but start as not performed. The adapter names no inputs
 * itself, so name and token lookups fall through to the base class.
 */
#include "host/yvtaskadapter.h"

#include "core/module_globals.h"
#include "host/appcall.h"

namespace YV_1_1 {

UZ_IMPLEMENT_CLASS(YVTaskAdapter, L"YVTaskAdapter", uZ::AppTask, theModule())

YVTaskAdapter::YVTaskAdapter(CreateType type, const uZ::AppTask* source) : AppTask(type, source) {}

YVTaskAdapter::~YVTaskAdapter() = default;

unsigned YVTaskAdapter::getTaskType() const { return 7; }

unsigned YVTaskAdapter::getLastHardCodedFieldToken() const { return 1; }

uZ::TaskBase* YVTaskAdapter::duplicate(CreateType type) const {
  const uZ::AppTask* source = type == uZ::Attribute::CreateWithoutSource ? nullptr : this;
  auto* copy = new YVTaskAdapter(type, source);
  copy->init(type, source);
  // Neither the constructor nor init carries the task over; without this line the copy's run would
  // do nothing.
  copy->task_ = task_;
  return copy;
}

void YVTaskAdapter::init(CreateType type, const uZ::AttrContainer* source) {
  {
    uZ::BlockUpdateObservers block(Observer::srcToCopyTable());
    AppTask::init(type, source);
    if (source == nullptr) {
      createInputs(inputTable(), type, nullptr);
    } else {
      uZ::BlockUpdateObservers::updateWhenDone(this);
    }
  }
  if (source == nullptr) setName(getClassType()->getNameString(), 0);
  updateCompletionState();
  updateInteractiveCompletionState();
}

unsigned YVTaskAdapter::getCompletionFlags() const { return 0xFFFFFFFFu; }

String YVTaskAdapter::getInputName(unsigned token) const {
  String name = inputKeys().tokenToKey(static_cast<int>(token));
  if (!name.isEmpty()) return name;
  return JobObjectInOut::getInputName(token);
}

unsigned YVTaskAdapter::getInputToken(const String& name) const {
  const unsigned token = static_cast<unsigned>(inputKeys().keyToToken(name));
  // A miss reported as -1 becomes 0xFFFFFFFF in the cast, the one value that fails this test.
  if (token < 0xFFFFFFFFu) return token;
  return JobObjectInOut::getInputToken(name);
}

int YVTaskAdapter::run() {
  if (!task_) return 0;
  // The framework runs it, not an app host: no gate of an app to enter.
  if (!containAppCall(L"Task", [&] { task_->perform(); })) return 0;
  // Reached only when perform did not throw. Since run returns 0 either way, this flag alone tells
  // success; the release store pairs with the acquire load in wasPerformed.
  performed_.store(true, std::memory_order_release);
  return 0;
}

const uZ::FieldDefinition* YVTaskAdapter::inputTable() {
  static const uZ::FieldDefinition table[] = {{0, String(L""), String(L"")}};
  return table;
}

const uZ::KeyTable& YVTaskAdapter::inputKeys() {
  static constexpr uZ::KeyTable keys(nullptr, 0);
  return keys;
}

}  // namespace YV_1_1
